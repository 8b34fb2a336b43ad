// The commands of ferrant-cli, in the order --help lists them. Each line names a TCliCommand
// kCommand_<name> defined in cmd_<name>.cpp; adding a command is adding its line here.
// (Included twice by commands.cpp, so no include guard.)
FERRANT_CLI_COMMAND(drives)
FERRANT_CLI_COMMAND(empty)
FERRANT_CLI_COMMAND(settings)
FERRANT_CLI_COMMAND(options)
FERRANT_CLI_COMMAND(find)
FERRANT_CLI_COMMAND(largest)
FERRANT_CLI_COMMAND(dups)
FERRANT_CLI_COMMAND(dupset)
FERRANT_CLI_COMMAND(text)
