#pragma once

// A scratch folder seen through a FUSE volume, as a lab's program folder
// on a network share is seen (sshfs and the like): bindfs (in
// scripts/packages.txt) mounts it elsewhere. There a hard link is a node
// of its own, whose locks are not those of the file's other names, a
// rename keeps the node and its locks, no unnamed file is made and no
// rename that replaces no file is had. The mount goes with the object,
// however the test ends; the test's own current folder must lie outside
// it by then.

#include <string>

class BindfsMount {
 public:
  // Mounts the folder `source` at the folder `mountPoint` (both made as
  // needed). Where it cannot (no /dev/fuse, no bindfs), Why() says why in
  // one line.
  BindfsMount(const std::string& source, const std::string& mountPoint);
  ~BindfsMount();
  BindfsMount(const BindfsMount&) = delete;
  BindfsMount& operator=(const BindfsMount&) = delete;

  bool Mounted() const { return mounted_; }
  const std::string& Why() const { return why_; }

 private:
  std::string mountPoint_;
  bool mounted_ = false;
  std::string why_;
};
