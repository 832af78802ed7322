// tmv72ctl: the ТМВ72-10 from the shell. See tmv72ctl(1).
#include "tmv72ctl/command_line.h"
#include "tmv72ctl/session.h"
#include "tmv72ctl/utf8_console.h"

#include <iostream>

// The arguments and the console stay in UTF-8 while this object lives, for the parse and the whole
// run.
int main(int argc, char **argv)
{
    const Utf8Console console(argc, argv);
    const ParseResult parsed = parseCommandLine(console.argc(), console.argv(), std::cout, std::cerr);
    // Without a request the parser has already printed what it had to and chosen the exit code.
    if (!parsed.request)
        return parsed.exitCode;
    return runRequest(*parsed.request, std::cout, std::cerr);
}
