/*
 * Runs a program synchronously through GLib and captures both its streams. The caller blocks until
 * it ends, so a program that needs this process's main loop cannot be run this way.
 */
#include "tests/support/RunProgram.hpp"

#include <glib.h>
#include <sys/wait.h>

namespace OrvelleTest {

int runProgram(const std::vector<std::string> &words, std::string *output, std::string *errors,
               const std::vector<std::pair<std::string, std::string>> &setting)
{
    std::vector<char *> argv;
    for (const auto &word : words)
        argv.push_back(const_cast<char *>(word.c_str()));
    argv.push_back(nullptr);
    gchar **environment = g_get_environ();
    // Works on a copy, which setting a variable may reallocate. The program itself is looked up on
    // this process's PATH, even if `setting` changes PATH.
    for (const auto &[name, value] : setting)
        environment = g_environ_setenv(environment, name.c_str(), value.c_str(), TRUE);
    gchar *out = nullptr, *err = nullptr;
    gint status = 0;
    const gboolean started = g_spawn_sync(nullptr, argv.data(), environment, G_SPAWN_SEARCH_PATH, nullptr,
                                          nullptr, &out, &err, &status, nullptr);
    g_strfreev(environment);
    if (output)
        *output = out ? out : "";
    if (errors)
        *errors = err ? err : "";
    g_free(out);
    g_free(err);
    // A program killed by a signal has no exit status.
    if (!started || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace OrvelleTest
