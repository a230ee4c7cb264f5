#include "acquisition/ZRVLibrary.h"

#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "foundation/platform/Clock.h"
#include "foundation/platform/Host.h"

namespace ZRVLibrary {

namespace {

Platform::Bundle library = nullptr;
Table table;

using UseClockProc = void (*)(double (*)());
constexpr char kUseClockName[] = "ZRVSim_UseClock";
using UseAdvanceProc = void (*)(void (*)(double));
constexpr char kUseAdvanceName[] = "ZRVSim_UseClockAdvance";

constexpr char kStandInMark[] = "ZRVSim_SetWiring";
Accept accepted = Accept::kAny;

bool StandIn(Platform::Bundle bundle) { return dlsym(bundle, kStandInMark) != nullptr; }

bool Acceptable(Platform::Bundle bundle) {
  switch (accepted) {
    case Accept::kVendor:
      return !StandIn(bundle);
    case Accept::kStandIn:
      return StandIn(bundle);
    case Accept::kAny:
      break;
  }
  return true;
}

bool Open(const std::string& name) {
  Platform::Bundle bundle = nullptr;
  if (Platform::LoadFrameworkBundle(name.c_str(), &bundle) != 0) return false;
  if (!Acceptable(bundle)) {
    // Nothing of it has run yet, so it may go again.
    dlclose(bundle);
    return false;
  }
  library = bundle;
  return true;
}

std::string BesideExecutable() {
  const std::string folder = Platform::ExecutableFolder();
  return folder.empty() ? folder : folder + "/" + kLibraryName;
}

bool OpenLibrary() {
  const std::string beside = BesideExecutable();
  const char* chosen = std::getenv(kPathVariable);
  if (chosen != nullptr && chosen[0] != 0) {
    return Open(chosen) || (accepted == Accept::kStandIn && !beside.empty() && Open(beside));
  }
  if (!beside.empty() && Open(beside)) return true;
  return Open(kLibraryName);
}

template <typename Function>
void Resolve(Function& function, const char* name) {
  function = reinterpret_cast<Function>(dlsym(library, name));
}

}  // namespace

bool Load() {
  if (library != nullptr) return true;
  if (!OpenLibrary()) return false;
#define ZRV_LIBRARY_RESOLVE(name) Resolve(table.name, #name);
  ZRV_LIBRARY_FUNCTIONS(ZRV_LIBRARY_RESOLVE)
#undef ZRV_LIBRARY_RESOLVE
  UseClockProc useClock = nullptr;
  Resolve(useClock, kUseClockName);
  if (useClock != nullptr) useClock(&Platform::ElapsedSeconds);
  UseAdvanceProc useAdvance = nullptr;
  Resolve(useAdvance, kUseAdvanceName);
  if (useAdvance != nullptr) useAdvance(&Platform::Advance);
  return true;
}

void SetAccept(Accept accept) { accepted = accept; }

bool IsStandIn() { return library != nullptr && StandIn(library); }

const Table& Functions() { return table; }

void* Lookup(const char* name) { return library != nullptr ? dlsym(library, name) : nullptr; }

void InitModule() {
  // The library stays mapped: a board record or handle of it may still be
  // held somewhere, and unmapping code that might be called is worse than
  // keeping a few pages.
  library = nullptr;
  table = Table{};
}

}  // namespace ZRVLibrary
