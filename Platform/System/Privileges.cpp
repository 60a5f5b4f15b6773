/*
 * Builds a pkexec command, runs it synchronously and sorts the outcome into one error code per
 * kind of failure. runAndWait() checks the arguments first, lets commandLine() resolve pkexec and
 * assemble the vector, then starts the process, collects its error output and translates how it
 * ended. Each failure is reported through the caller's error and returns false; nothing is started
 * until the checks have passed. The call blocks until the program ends, including the time the
 * user spends at the prompt.
 */
#include "Platform/System/Privileges.hpp"

#include "Platform/Core/TrimmedText.hpp"
#include "Platform/System/SystemError.hpp"

#include <gio/gio.h>

namespace Platform {

namespace {

// pkexec's own exit statuses.
constexpr int pkexecNotAuthorized = 126;
constexpr int pkexecFailed = 127;

Error failure(Privileges::Code code, std::string message, const std::string &program)
{
    return Error{Privileges::domain, code, std::move(message), {{"program", program}}};
}

} // namespace

Privileges::Privileges(std::string pkexecProgram) : pkexec_(std::move(pkexecProgram)) {}

std::vector<std::string> Privileges::commandLine(const std::string &program,
                                                 const std::vector<std::string> &options,
                                                 const std::vector<std::string> &paths) const
{
    std::string pkexec = pkexec_;
    // A name without a slash is searched for in PATH; a value with one is used as given. When the
    // search fails the first element stays empty, which runAndWait() tests for.
    if (pkexec.find('/') == std::string::npos) {
        char *found = g_find_program_in_path(pkexec.c_str());
        pkexec = found ? found : "";
        g_free(found);
    }
    std::vector<std::string> argv{pkexec, program};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.emplace_back("--");
    argv.insert(argv.end(), paths.begin(), paths.end());
    return argv;
}

bool Privileges::runAndWait(const std::string &program, const std::vector<std::string> &options,
                            const std::vector<std::string> &paths, Error *error) const
{
    if (program.empty() || program.front() != '/') {
        SystemError::report(error,
                            failure(InvalidArgument, "The program to run must be an absolute path", program));
        return false;
    }
    // Paths must not be empty, while an empty option is let through. A NUL is refused in both
    // because the C strings made below would end at it and the program would receive a shortened
    // argument.
    for (const auto *list : {&options, &paths}) {
        for (const std::string &argument : *list) {
            if (argument.find('\0') != std::string::npos || (list == &paths && argument.empty())) {
                SystemError::report(error,
                                    failure(InvalidArgument, "Invalid argument for " + program, program));
                return false;
            }
        }
    }
    const std::vector<std::string> argv = commandLine(program, options, paths);
    if (argv.front().empty() || !g_file_test(argv.front().c_str(), G_FILE_TEST_IS_EXECUTABLE)) {
        SystemError::report(error, failure(Unavailable,
                                           "Administrator rights are not available (pkexec is not installed)",
                                           program));
        return false;
    }

    // Only pointers into argv are stored, so argv must stay unchanged until the process has been
    // started; the null entry marks the end for g_subprocess_newv.
    std::vector<const char *> cargv;
    for (const std::string &argument : argv)
        cargv.push_back(argument.c_str());
    cargv.push_back(nullptr);

    GError *gerror = nullptr;
    GSubprocess *process =
        g_subprocess_newv(cargv.data(),
                          GSubprocessFlags(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_SILENCE |
                                           G_SUBPROCESS_FLAGS_STDERR_PIPE),
                          &gerror);
    if (!process) {
        Error spawnError = SystemError::fromGError(domain, gerror, "Cannot start pkexec", program);
        // Whatever code the conversion set is replaced by a value of Privileges::Code, which
        // callers can test.
        spawnError.code = SpawnFailed;
        SystemError::report(error, spawnError);
        g_clear_error(&gerror);
        return false;
    }
    // An empty standard input closes the pipe, then the wait collects the error output.
    char *errorText = nullptr;
    const bool finished = g_subprocess_communicate_utf8(process, "", nullptr, nullptr, &errorText, &gerror);
    const std::string diagnostics = trimmedText(errorText ? errorText : "");
    g_free(errorText);
    if (!finished) {
        Error waitError = SystemError::fromGError(domain, gerror, "Cannot wait for pkexec", program);
        waitError.code = SpawnFailed;
        SystemError::report(error, waitError);
        g_clear_error(&gerror);
        g_subprocess_force_exit(process);
        g_subprocess_wait(process, nullptr, nullptr);
        g_object_unref(process);
        return false;
    }
    // GLib allows the exit status to be asked for only after a normal exit, and the signal only
    // after a signalled one, hence the two guards.
    const bool exited = g_subprocess_get_if_exited(process);
    const int status = exited ? g_subprocess_get_exit_status(process) : -1;
    const int signal = exited ? 0 : g_subprocess_get_term_sig(process);
    g_object_unref(process);

    if (exited && status == 0)
        return true;
    std::string detail = diagnostics.empty() ? "" : " (" + diagnostics + ")";
    // The signal case is tested first because status is then -1 and means nothing. After that 126
    // and 127 are set apart as pkexec's own results, and another non-zero status, such as 3,
    // becomes ProgramFailed with that number in the message.
    Error result;
    if (!exited)
        result = failure(ProgramSignalled,
                         program + " was ended by signal " + std::to_string(signal) + detail, program);
    else if (status == pkexecNotAuthorized)
        result = failure(NotAuthorized, "Not authorized to run " + program + " as administrator" + detail,
                         program);
    else if (status == pkexecFailed)
        result = failure(NoAgent, "Could not authenticate to run " + program + detail, program);
    else
        result = failure(ProgramFailed,
                         program + " failed with exit status " + std::to_string(status) + detail, program);
    result.userInfo["exitStatus"] = exited ? status : -1;
    SystemError::report(error, result);
    return false;
}

} // namespace Platform
