#pragma once

// A start behind a flood of journals: a hundred journals of junk beside a
// temporary file of their process, whose names (".A...") sort before
// those of the hidden files of a replacement of a file named in lower
// case, so that the start looks at them and leaves every other journal
// unread.

#include <string>
#include <vector>

// The files that a start that reads records (FileReplace::SettleBeforeReading)
// names as left cut short in the folder (with its '/') behind the flood;
// the flood goes again.
std::vector<std::string> UnsettledBehindAFlood(const std::string& folder);
