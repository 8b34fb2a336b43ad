# fish completion for ferrant
complete -c ferrant -xa '/search /text /duplicate (__fish_complete_directories)'
complete -c ferrant -l version
