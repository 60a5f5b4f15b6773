#pragma once
// A program run to its end from the test, its argument vector searched for on the PATH.

#include <string>
#include <utility>
#include <vector>

namespace OrvelleTest {

// The exit status (-1 when it did not start or did not exit), its output and errors; the
// test's environment, with `setting` set on top.
int runProgram(const std::vector<std::string> &words, std::string *output, std::string *errors,
               const std::vector<std::pair<std::string, std::string>> &setting = {});

} // namespace OrvelleTest
