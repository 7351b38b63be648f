// The desktop app's windows live in this folder; see main.cpp.
