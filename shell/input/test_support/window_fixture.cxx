// The window layer's fixture, shared with the mouse tests.
#include "shell/windows/test_support/window_fixture.cxx"
