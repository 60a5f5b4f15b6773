#pragma once
// Runs a program with administrator rights through pkexec (polkit). Arguments travel as a
// vector, never through a shell, and "--" goes before the paths so that no path can be
// taken for an option. Callers check the paths themselves.

#include "Platform/Core/Error.hpp"

#include <string>
#include <vector>

namespace Platform {

class Privileges {
  public:
    static constexpr const char *domain = "Privileges";
    enum Code : int {
        InvalidArgument = 1, // program not an absolute path, empty path, NUL in an argument
        Unavailable,         // no pkexec on this system
        NotAuthorized,       // the user dismissed the prompt or is not allowed
        NoAgent,             // no polkit authentication agent, or authentication failed
        ProgramFailed,       // the program ran and exited with a non-zero status
        ProgramSignalled,    // the program was ended by a signal
        SpawnFailed,
    };

    // pkexec is looked up in PATH unless a path is given.
    explicit Privileges(std::string pkexecProgram = "pkexec");

    // Runs: pkexec <program> <options...> -- <paths...>, and waits for it to end. True when
    // the program exited with status 0. Standard input is closed, so pkexec never falls back
    // to a password prompt on a terminal.
    bool runAndWait(const std::string &program, const std::vector<std::string> &options,
                    const std::vector<std::string> &paths, Error *error = nullptr) const;

    // The full argument vector runAndWait starts (pkexec resolved in PATH).
    std::vector<std::string> commandLine(const std::string &program, const std::vector<std::string> &options,
                                         const std::vector<std::string> &paths) const;

  private:
    std::string pkexec_;
};

} // namespace Platform
