#include "BindfsMount_fixture.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

extern char** environ;

namespace {

// Runs the program (looked up in PATH) with the arguments to its end: its
// wait status, or -1 with errno where it could not be started.
int Run(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (const int error = posix_spawnp(&pid, argv.front(), nullptr, nullptr, argv.data(), environ); error != 0) {
    errno = error;
    return -1;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

// TRUE when a volume is mounted at the folder: it lies on another device
// than the folder it lies in.
bool MountedAt(const std::string& folder) {
  struct stat at;
  struct stat parent;
  return stat(folder.c_str(), &at) == 0 && stat((folder + "/..").c_str(), &parent) == 0 && at.st_dev != parent.st_dev;
}

}  // namespace

BindfsMount::BindfsMount(const std::string& source, const std::string& mountPoint) : mountPoint_(mountPoint) {
  std::error_code error;
  std::filesystem::create_directories(source, error);
  std::filesystem::create_directories(mountPoint, error);
  if (access("/dev/fuse", R_OK | W_OK) != 0) {
    why_ = "FUSE is missing: /dev/fuse is not usable (" + std::string(std::strerror(errno)) + ")";
    return;
  }
  const int status = Run({"bindfs", source, mountPoint});
  if (status < 0) {
    why_ = "no bindfs to mount a FUSE volume with (" + std::string(std::strerror(errno)) + ")";
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !MountedAt(mountPoint)) {
    why_ = "bindfs could not mount a scratch folder (wait status " + std::to_string(status) + ")";
  } else {
    mounted_ = true;
  }
}

BindfsMount::~BindfsMount() {
  if (!mounted_) return;
  // Lazily where it is still busy: detached now, gone once let go.
  const int status = Run({"fusermount3", "-u", mountPoint_});
  if (status != 0) Run({"fusermount3", "-u", "-z", mountPoint_});
}
