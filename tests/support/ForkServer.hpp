// The test program's side of the test launcher (tests/launcher): a program started as its own
// fork server loads once and forks a fresh process for every run it is sent.
#pragma once

namespace OrvelleTest {

// Returns at once in a program started normally. In a program started as a fork server it
// serves until idle and exits there; it returns only in each forked run, with that run's
// arguments, environment, working directory and standard streams in place.
void serveForkedRunsIfAsked(int &argc, char **&argv);

} // namespace OrvelleTest
