// Compiles nothing of its own: its target makes the programs' precompiled
// header (cmake/SternhallFlags.cmake).
