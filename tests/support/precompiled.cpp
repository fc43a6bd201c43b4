// The precompiled header of the test programs is made while compiling this
// file (tests/CMakeLists.txt); it has nothing of its own.
