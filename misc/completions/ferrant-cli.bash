# bash completion for ferrant-cli

_ferrant_cli() {
    local cur prev words cword
    _init_completion 2>/dev/null || {
        cur=${COMP_WORDS[COMP_CWORD]}
        prev=${COMP_WORDS[COMP_CWORD-1]}
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
    }
    local commands="drives empty settings options find largest dups dupset text"
    local output="--output --save --format -0 --print0 --color"
    local optionflags="--hidden --no-hidden --zero-length --folders --archives --no-archives --single-thread --no-excluded-folders"
    local findflags="-n -x --exclude-dir --no-subdirs --size --date --attr --sort $output $optionflags"
    local actions="--delete --remove-empty-folders --copy-to --move-to --keep-structure --overwrite --select-name --select-folder"

    case $prev in
    --sort) COMPREPLY=($(compgen -W "size size-desc name name-desc folder folder-desc date date-desc attr attr-desc" -- "$cur")); return ;;
    --delete) COMPREPLY=($(compgen -W "trash plain overwrite" -- "$cur")); return ;;
    --select) COMPREPLY=($(compgen -W "keep-newest keep-oldest" -- "$cur")); return ;;
    --format) COMPREPLY=($(compgen -W "tsv table json csv txt html" -- "$cur")); return ;;
    --color) COMPREPLY=($(compgen -W "auto always never" -- "$cur")); return ;;
    --output|--save) COMPREPLY=($(compgen -f -- "$cur")); return ;;
    --data-dir|--temp-dir|--exclude-dir|--copy-to|--move-to|--source|--search) COMPREPLY=($(compgen -d -- "$cur")); return ;;
    -n|-x|--size|--date|--attr|--before|--after|--keep-recent|--select-name|--select-folder) return ;;
    esac

    local i command=
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
        --data-dir|--temp-dir) ((i++)) ;;
        -*) ;;
        *) command=${words[i]}; break ;;
        esac
    done
    if [[ -z $command ]]; then
        COMPREPLY=($(compgen -W "$commands --data-dir --temp-dir --yes --help --version" -- "$cur"))
        return
    fi
    local flags
    case $command in
    find) flags="$findflags $actions" ;;
    text) flags="$findflags $actions --case --word --fast --hex --first --line --line-number --before --after --no-text-exclusions" ;;
    dups) flags="$findflags $actions --content --name --ignore-ext --select" ;;
    dupset) flags="--source --search --content --name --ignore-ext -n -x $output $optionflags" ;;
    largest) flags="-n $output $optionflags" ;;
    drives) flags="--human" ;;
    empty) flags="temp cache --dry-run --keep-recent" ;;
    options) flags="--reset" ;;
    *) flags="" ;;
    esac
    if [[ $cur == -* || $command == empty ]]; then
        COMPREPLY=($(compgen -W "$flags --help" -- "$cur"))
    else
        COMPREPLY=($(compgen -d -- "$cur"))
    fi
}
complete -F _ferrant_cli ferrant-cli

_ferrant() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    if [[ $COMP_CWORD -eq 1 && $cur == [/-]* && ! -d ${cur%/*} ]]; then
        COMPREPLY=($(compgen -W "/search /text /duplicate --version" -- "$cur"))
    fi
    COMPREPLY+=($(compgen -d -- "$cur"))
}
complete -F _ferrant ferrant
