# fish completion for ferrant-cli

set -l commands drives empty settings options find largest dups dupset text
set -l searches find text dups dupset largest
set -l findlike find text dups

complete -c ferrant-cli -f
complete -c ferrant-cli -n "not __fish_seen_subcommand_from $commands" -l data-dir -xa '(__fish_complete_directories)' -d 'the data folder'
complete -c ferrant-cli -n "not __fish_seen_subcommand_from $commands" -l temp-dir -xa '(__fish_complete_directories)' -d 'the temporary folder'
complete -c ferrant-cli -n "not __fish_seen_subcommand_from $commands" -s y -l yes -d 'answer Yes to every question'
complete -c ferrant-cli -n "not __fish_seen_subcommand_from $commands" -l version -d 'show the version'
complete -c ferrant-cli -s h -l help -d 'show the help'

complete -c ferrant-cli -n "not __fish_seen_subcommand_from $commands" -a drives -d 'show the drive table'
complete -c ferrant-cli -n "not __fish_seen_subcommand_from $commands" -a empty -d 'empty the temporary or the cache folder'
complete -c ferrant-cli -n "not __fish_seen_subcommand_from $commands" -a settings -d 'show the tuning values of frn.ini'
complete -c ferrant-cli -n "not __fish_seen_subcommand_from $commands" -a options -d 'show the options in force'
complete -c ferrant-cli -n "not __fish_seen_subcommand_from $commands" -a find -d 'search folders for files'
complete -c ferrant-cli -n "not __fish_seen_subcommand_from $commands" -a largest -d 'list the largest files below a folder'
complete -c ferrant-cli -n "not __fish_seen_subcommand_from $commands" -a dups -d 'find duplicate files'
complete -c ferrant-cli -n "not __fish_seen_subcommand_from $commands" -a dupset -d 'find duplicates of source folders in search folders'
complete -c ferrant-cli -n "not __fish_seen_subcommand_from $commands" -a text -d 'search files for a text'

# Folders as arguments of the searches.
complete -c ferrant-cli -n "__fish_seen_subcommand_from $searches" -a '(__fish_complete_directories)'

# The output flags.
complete -c ferrant-cli -n "__fish_seen_subcommand_from $searches" -l output -rF -d 'write the lines to FILE'
complete -c ferrant-cli -n "__fish_seen_subcommand_from $searches" -l save -rF -d 'save the list as FILE'
complete -c ferrant-cli -n "__fish_seen_subcommand_from $searches" -l format -xa 'tsv table json csv txt html' -d 'the form of the output'
complete -c ferrant-cli -n "__fish_seen_subcommand_from $searches" -s 0 -l print0 -d 'full paths ended by NUL bytes'
complete -c ferrant-cli -n "__fish_seen_subcommand_from $searches" -l color -xa 'auto always never' -d 'colour in the table'
for flag in hidden no-hidden zero-length folders archives no-archives single-thread no-excluded-folders
    complete -c ferrant-cli -n "__fish_seen_subcommand_from $searches" -l $flag
end

# find's filters and the actions.
complete -c ferrant-cli -n "__fish_seen_subcommand_from $findlike" -s n -x -d 'a name pattern'
complete -c ferrant-cli -n "__fish_seen_subcommand_from $findlike" -s x -x -d 'leave out names matching'
complete -c ferrant-cli -n "__fish_seen_subcommand_from $findlike" -l exclude-dir -xa '(__fish_complete_directories)'
complete -c ferrant-cli -n "__fish_seen_subcommand_from $findlike" -l no-subdirs
complete -c ferrant-cli -n "__fish_seen_subcommand_from $findlike" -l size -x
complete -c ferrant-cli -n "__fish_seen_subcommand_from $findlike" -l date -x
complete -c ferrant-cli -n "__fish_seen_subcommand_from $findlike" -l attr -x
complete -c ferrant-cli -n "__fish_seen_subcommand_from $findlike" -l sort -xa 'size size-desc name name-desc folder folder-desc date date-desc attr attr-desc'
complete -c ferrant-cli -n "__fish_seen_subcommand_from $findlike" -l delete -xa 'trash plain overwrite' -d 'delete the found files'
complete -c ferrant-cli -n "__fish_seen_subcommand_from $findlike" -l remove-empty-folders
complete -c ferrant-cli -n "__fish_seen_subcommand_from $findlike" -l copy-to -xa '(__fish_complete_directories)'
complete -c ferrant-cli -n "__fish_seen_subcommand_from $findlike" -l move-to -xa '(__fish_complete_directories)'
complete -c ferrant-cli -n "__fish_seen_subcommand_from $findlike" -l keep-structure
complete -c ferrant-cli -n "__fish_seen_subcommand_from $findlike" -l overwrite
complete -c ferrant-cli -n "__fish_seen_subcommand_from $findlike" -l select-name -x
complete -c ferrant-cli -n "__fish_seen_subcommand_from $findlike" -l select-folder -x
complete -c ferrant-cli -n "__fish_seen_subcommand_from dups" -l select -xa 'keep-newest keep-oldest'
for flag in content name ignore-ext
    complete -c ferrant-cli -n "__fish_seen_subcommand_from dups dupset" -l $flag
end
complete -c ferrant-cli -n "__fish_seen_subcommand_from dupset" -l source -d 'source folders follow'
complete -c ferrant-cli -n "__fish_seen_subcommand_from dupset" -l search -d 'search folders follow'
for flag in case word fast hex first line line-number no-text-exclusions
    complete -c ferrant-cli -n "__fish_seen_subcommand_from text" -l $flag
end
complete -c ferrant-cli -n "__fish_seen_subcommand_from text" -l before -x
complete -c ferrant-cli -n "__fish_seen_subcommand_from text" -l after -x
complete -c ferrant-cli -n "__fish_seen_subcommand_from largest" -s n -x -d 'how many files'
complete -c ferrant-cli -n "__fish_seen_subcommand_from drives" -l human
complete -c ferrant-cli -n "__fish_seen_subcommand_from empty" -a 'temp cache'
complete -c ferrant-cli -n "__fish_seen_subcommand_from empty" -l dry-run
complete -c ferrant-cli -n "__fish_seen_subcommand_from empty" -l keep-recent -x
complete -c ferrant-cli -n "__fish_seen_subcommand_from options" -l reset

