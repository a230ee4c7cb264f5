// The files that ship with the program: the range files of the simulated
// boards, kept in "ranges" beside the executable. The program's folder
// gets a copy of each one it lacks, so that a file the operator put there
// (the maker's range file of a real amplifier) always wins.
//
// Main thread, at start, once the notebook takes lines.
#pragma once

#include <string>

namespace ShippedFiles {

// The folder beside the executable that holds them; empty when the host
// does not tell where the executable is.
std::string Folder();

// Copies every file of the folder that the program's folder lacks, in the
// order of their names; the notebook names each one copied and each one
// that cannot be, with why.
void CopyMissing(const std::string& folder);

}  // namespace ShippedFiles
