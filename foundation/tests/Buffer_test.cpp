/*
 * Tests the Buffer heap and its tree of named buffers against a fake platform allocator that can
 * refuse large requests. PlatformMemory keeps its record in static members; Install resets them
 * and has to run before the heap is first used, because that first use makes the set-up requests.
 * Small helpers turn Buffer's out-parameters into return values. The tests go from heap set-up
 * through paths, renaming and allocation to shutdown, and several compare the free heap bytes
 * before and after a step to show that memory came back.
 */
#include "foundation/Buffer.h"
#include "shell/MacEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/Alert.h"
#include "foundation/tests/Heap_fixture.h"

namespace {

using Buffer::NamedBuffer;

// ---- The platform's memory as the tests see it ------------------------------

// Refuses every request above the limit and records what was asked.
struct PlatformMemory {
  static inline std::vector<std::size_t> requests;
  static inline std::size_t limit = 0;
  // Blocks handed out and not yet disposed of; it must be back at 0 after Buffer::Shutdown.
  static inline int outstanding = 0;

  static void* NewPtr(std::size_t size) {
    // Recorded before the limit is checked, so refused requests show up too. The step-down
    // sequences below depend on this.
    requests.push_back(size);
    if (size > limit) return nullptr;
    ++outstanding;
    return std::malloc(size);
  }
  static void DisposePtr(void* block) {
    --outstanding;
    std::free(block);
  }
  // Clears the record and the count before handing both functions to Buffer, so a test sees only
  // what its own heap asks for.
  static void Install(std::size_t newLimit) {
    requests.clear();
    limit = newLimit;
    outstanding = 0;
    Buffer::SetSystemMemory(Buffer::SystemMemory{NewPtr, DisposePtr});
  }
};

// Also serves as the trigger for heap set-up: tests call it and drop the result just to make the
// first requests happen.
std::int64_t HeapTotal() {
  std::int64_t total = 0;
  std::int64_t used = 0;
  std::int64_t free = 0;
  Buffer::GetMemoryInfo(total, used, free);
  return total;
}

std::int64_t HeapFree() {
  std::int64_t total = 0;
  std::int64_t used = 0;
  std::int64_t free = 0;
  Buffer::GetMemoryInfo(total, used, free);
  return free;
}

struct Size {
  std::int32_t segmentBytes = 0;
  std::int32_t segments = 0;
  std::int32_t freeBytes = 0;
  std::int32_t freeParts = 0;
};

Size SizeOf(NamedBuffer b) {
  Size s;
  Buffer::GetSize(b, s.segmentBytes, s.segments, s.freeBytes, s.freeParts);
  return s;
}

std::string Spec(NamedBuffer b) {
  // GetSpec learns the array's size from its argument and cuts the text to fit, so a longer path
  // would come back shortened.
  char path[256];
  Buffer::GetSpec(b, path);
  return path;
}

std::string Name(NamedBuffer b) {
  // Room for the 31 characters a stored name can have, plus the terminator.
  char name[32];
  Buffer::GetName(b, name);
  return name;
}

// ---- Setting the heap up ----------------------------------------------------

struct SizingCase {
  const char* what;
  // The three sizes are in KB. The first request is 250 KB less than heap: 1500 gives 1250 * 1024
  // = 1280000 bytes.
  std::int32_t heap;
  // A grant below this many KB still works but brings up the warning.
  std::int32_t heapMin;
  // The floor of the step-down: no request smaller than this many KB is made, and set-up then ends
  // the program.
  std::int32_t allocMin;
  // Largest request in bytes that the fake platform grants.
  std::size_t limit;
  std::vector<std::size_t> requests;  // 800: the first 100 slots of the block vector
  const char* alert;                  // what the operator is shown, or ""
  // Expected value of MacEnv::Terminated after set-up.
  bool ends;
};

class HeapSetUp : public FreshHeap, public ::testing::WithParamInterface<SizingCase> {};

TEST_P(HeapSetUp, LowersItsRequestStepByStepAndWarnsBelowTheMinimum) {
  const SizingCase& c = GetParam();
  PlatformMemory::Install(c.limit);
  // The settings must be in place before HeapTotal, which sizes the heap from them.
  Buffer::DefBufferHeap = c.heap;
  Buffer::DefBufferHeapMin = c.heapMin;
  Buffer::DefAllocHeapMin = c.allocMin;
  testing::internal::CaptureStderr();
  HeapTotal();
  const bool ended = MacEnv::Terminated;
  const std::string shown = testing::internal::GetCapturedStderr();
  EXPECT_EQ(PlatformMemory::requests, c.requests);
  EXPECT_EQ(ended, c.ends);
  if (*c.alert == '\0') {
    EXPECT_EQ(shown, "");
  } else {
    // Compares the first line only, because the buttons and the chosen answer are printed on a
    // line after the message.
    EXPECT_EQ(shown.substr(0, shown.find('\n')), c.alert);
  }
}

// Steps of 131072 bytes (128 KB) down from 1280000. The last, 493568, is 482 KB; one more step
// would be 354 KB, below the 400 KB floor.
const std::vector<std::size_t> kDefaultSequence = {1280000, 1148928, 1017856, 886784,
                                                   755712,  624640,  493568};

INSTANTIATE_TEST_SUITE_P(
    Sizes, HeapSetUp,
    ::testing::Values(
        SizingCase{"defaults, plenty", 1500, 400, 400, 1 << 30, {1280000, 800}, "", false},
        SizingCase{"defaults, down to 1 MB", 1500, 400, 400, 1000000,
                   {1280000, 1148928, 1017856, 886784, 800}, "", false},
        SizingCase{"defaults, nothing to have", 1500, 400, 400, 0, kDefaultSequence,
                   "Heap allocation failed.", true},
        SizingCase{"minimum 1000 KB, warned in kb", 1500, 1000, 400, 1000000,
                   {1280000, 1148928, 1017856, 886784, 800},
                   "WARNING: only 866.0 kb of memory could be allocated for the Buffer Heap !",
                   false},
        SizingCase{"minimum 2000 KB, warned in Mb", 3000, 2000, 400, 1500000,
                   {2816000, 2684928, 2553856, 2422784, 2291712, 2160640, 2029568, 1898496,
                    1767424, 1636352, 1505280, 1374208, 800},
                   "WARNING: only 1.3 Mb of memory could be allocated for the Buffer Heap !",
                   false},
        SizingCase{"reduced size below the least tried", 450, 100, 400, 1 << 30, {},
                   "Not enough heap space.", true}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, so "defaults, plenty" becomes
      // "defaults__plenty". The texts must still differ after this replacement.
      std::string name = info.param.what;
      std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
      return name;
    });

TEST_F(FreshHeap, AbortAfterTheWarningEndsTheProgramWithoutASecondMessage) {
  PlatformMemory::Install(1000000);
  // With the limit at 1000000 the heap gets 886784 bytes, which is 866 KB and so under this
  // minimum: the warning has to appear.
  Buffer::DefBufferHeapMin = 1000;
  // Queued before set-up starts, since the alert is answered from within HeapTotal.
  Alert::PushAnswer(3);
  testing::internal::CaptureStderr();
  HeapTotal();
  EXPECT_TRUE(MacEnv::Terminated);
  const std::string shown = testing::internal::GetCapturedStderr();
  // Compares the whole output, so a further message after Abort would fail the test.
  EXPECT_EQ(shown,
            "WARNING: only 866.0 kb of memory could be allocated for the Buffer Heap !\n"
            "  [[3 Continue]] [4 Abort] -> Abort\n");
}

TEST_F(FreshHeap, TakesASystemBlockOfTheRequestWhenTheHeapIsTooSmall) {
  PlatformMemory::Install(1 << 30);
  // Sets up the ordinary heap first, so that the later growth can be measured against it.
  const std::int64_t first = HeapTotal();
  NamedBuffer big = Buffer::Create("big", Buffer::kSingleBlock);
  void* block = nullptr;
  Buffer::AllocateBlock(big, 3000000, block);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(PlatformMemory::requests.back(), 3000320u);  // 3,000,000 rounded up to 2,048
  // The total grows by the rounded size, not by the 3000000 bytes asked for.
  EXPECT_EQ(HeapTotal(), first + 3000320);
  // Writes to the whole block to show that the memory is really there up to its last byte.
  std::memset(block, 0xA5, 3000000);

  // A small request that does not fit takes 2 MB.
  NamedBuffer heap = Buffer::Create("heap", Buffer::kHeap);
  void* p = nullptr;
  // 1300000 is more than the first heap's 1280000 bytes, so another platform block is needed. The
  // request is raised to 2 * 1024 * 1024 = 2097152.
  Buffer::Allocate(heap, 1300000, p);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(PlatformMemory::requests.back(), 2097152u);

  // Shutdown has to come before the count is checked; until then the heap's blocks and its block
  // vector are still held.
  Buffer::Shutdown();
  EXPECT_EQ(PlatformMemory::outstanding, 0);
}

TEST_F(FreshHeap, ExhaustedMemoryGivesNilWithoutAMessage) {
  PlatformMemory::Install(1500000);
  // Set-up succeeds, as 1280000 is within the limit. Only the later request of 4000000 bytes is
  // refused.
  HeapTotal();
  NamedBuffer b = Buffer::Create("b", Buffer::kSingleBlock);
  // Starts as a non-null value, so the nullptr below proves that AllocateBlock wrote to it on
  // failure.
  void* block = reinterpret_cast<void*>(1);
  testing::internal::CaptureStderr();
  Buffer::AllocateBlock(b, 4000000, block);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(block, nullptr);
  // The failed request must leave no segment behind in the buffer.
  EXPECT_EQ(SizeOf(b).segments, 0);
}

// ---- Paths and the tree -----------------------------------------------------

TEST_F(FreshHeap, PathsResolveOnlyThroughExistingDirectories) {
  // The directory has to exist before "a/b" can be made in it.
  NamedBuffer a = Buffer::Create("a", Buffer::kDirectory);
  NamedBuffer b = Buffer::Create("a/b", Buffer::kHeap);
  NamedBuffer plain = Buffer::Create("plain", Buffer::kHeap);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // One leading slash is optional here because the root is the default directory. An empty part,
  // as in "a//b" or "a/", finds nothing, and upper and lower case differ.
  struct {
    std::string_view path;
    NamedBuffer found;
  } const cases[] = {
      {"", nullptr},      {"a", a},         {"/a", a},          {"a/b", b},
      {"/a/b", b},        {"a//b", nullptr}, {"a/", nullptr},   {"/", nullptr},
      {"a/b/", nullptr},  {"b", nullptr},   {"plain/x", nullptr}, {"A", nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(Buffer::Lookup(c.path), c.found) << '"' << c.path << '"';
  // Create follows the same path rules: a heap buffer cannot hold entries, the last name cannot be
  // empty, and missing directories are not made on the way.
  EXPECT_EQ(Buffer::Create("plain/x", Buffer::kHeap), nullptr);
  EXPECT_EQ(Buffer::Create("a/", Buffer::kHeap), nullptr);
  EXPECT_EQ(Buffer::Create("missing/x", Buffer::kHeap), nullptr);
  // 4 is not an organisation that Create accepts.
  EXPECT_EQ(Buffer::Create("c", 4), nullptr);
  EXPECT_EQ(plain, Buffer::Lookup("/plain"));
}

TEST_F(FreshHeap, DefaultDirectoryAnchorsRelativePathsAndSpecsNameTheWay) {
  NamedBuffer root = Buffer::GetDefaultDirectory();
  EXPECT_EQ(Spec(root), "/");
  EXPECT_EQ(Name(root), "");
  NamedBuffer d = Buffer::Create("/d", Buffer::kDirectory);
  NamedBuffer x = Buffer::Create("x", Buffer::kHeap);
  // A buffer that is not a directory is ignored here, and the default stays at the root.
  Buffer::SetDefaultDirectory(x);
  EXPECT_EQ(Buffer::GetDefaultDirectory(), root);
  Buffer::SetDefaultDirectory(d);
  NamedBuffer y = Buffer::Create("y", Buffer::kHeap);
  EXPECT_EQ(Buffer::Lookup("/d/y"), y);
  // A relative path starts at the default directory, now /d, and does not fall back to the root,
  // where x lives.
  EXPECT_EQ(Buffer::Lookup("x"), nullptr);
  EXPECT_EQ(Buffer::Lookup("/x"), x);
  EXPECT_EQ(Spec(y), "/d/y");
  EXPECT_EQ(Name(y), "y");
  EXPECT_EQ(Spec(nullptr), "");
  // "/d/y" is four characters plus the terminator, an exact fit. With one place less, the text is
  // cut to "/d/" and still terminated.
  char tight[5];
  Buffer::GetSpec(y, tight);
  EXPECT_STREQ(tight, "/d/y");
  char tighter[4];
  Buffer::GetSpec(y, tighter);
  EXPECT_STREQ(tighter, "/d/");
}

TEST_F(FreshHeap, NamesAreCutTo31CharactersWhenStoredAndNeverMatchLonger) {
  const std::string longName(40, 'n');
  NamedBuffer b = Buffer::Create(longName, Buffer::kHeap);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Name(b), longName.substr(0, 31));
  // Lookup compares the name uncut: 40 characters do not equal the 31 stored ones.
  EXPECT_EQ(Buffer::Lookup(longName), nullptr);
  EXPECT_EQ(Buffer::Lookup(longName.substr(0, 31)), b);
  // Making the long name again finds the stored entry instead of a twin.
  EXPECT_EQ(Buffer::Create(longName, Buffer::kText), b);
  // Matches as kText only because the Create just before gave the buffer that organisation.
  EXPECT_EQ(Buffer::Enter(longName, Buffer::kText), b);
}

TEST_F(FreshHeap, CreateOnAnExistingBufferEmptiesItAndKeepsItsHandle) {
  NamedBuffer b = Buffer::Create("b", Buffer::kHeap);
  void* p = nullptr;
  Buffer::Allocate(b, 100, p);
  const std::byte tag[3] = {std::byte{1}, std::byte{2}, std::byte{3}};
  Buffer::SetTagField(b, tag);
  // Measured while b holds one segment of 2048 bytes for its 100-byte block; making b again has to
  // give exactly that segment back.
  const std::int64_t freeBefore = HeapFree();

  EXPECT_EQ(Buffer::Create("b", Buffer::kSingleBlock), b);
  EXPECT_EQ(Buffer::GetOrganization(b), Buffer::kSingleBlock);
  EXPECT_EQ(SizeOf(b).segments, 0);
  EXPECT_EQ(HeapFree(), freeBefore + 2048);
  std::byte back[3];
  Buffer::GetTagField(b, back);
  // The tag is cleared along with the contents.
  EXPECT_EQ(back[0], std::byte{0});

  ASSERT_NE(Buffer::Create("dir", Buffer::kDirectory), nullptr);
  // A directory is not replaced by another kind of buffer, even when it is empty as here.
  EXPECT_EQ(Buffer::Create("dir", Buffer::kHeap), nullptr);
}

TEST_F(FreshHeap, EnterGivesTheExistingBufferOnlyWithItsOrganisation) {
  NamedBuffer t = Buffer::Enter("t", Buffer::kText);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(Buffer::Enter("t", Buffer::kText), t);
  // Unlike Create, Enter does not change the organisation of an existing buffer; it returns
  // nullptr.
  EXPECT_EQ(Buffer::Enter("t", Buffer::kHeap), nullptr);
  NamedBuffer d = Buffer::Create("d", Buffer::kDirectory);
  EXPECT_EQ(Buffer::Enter("d", Buffer::kDirectory), d);
}

TEST_F(FreshHeap, DeleteLeavesADirectoryWithEntriesAndReturnsAllOtherMemory) {
  Buffer::Create("first", Buffer::kHeap);  // the root's own heap is set up
  const std::int64_t freeBefore = HeapFree();
  NamedBuffer d = Buffer::Create("d", Buffer::kDirectory);
  NamedBuffer x = Buffer::Create("d/x", Buffer::kHeap);
  // Taken after d and x exist, so the next check sees only x's own segments: 5000 bytes round up
  // to 3 * 2048 = 6144.
  const std::int64_t freeWithX = HeapFree();
  void* p = nullptr;
  Buffer::Allocate(x, 5000, p);
  EXPECT_EQ(HeapFree(), freeWithX - 6144);

  NamedBuffer handle = d;
  // Refused while d still holds x: the handle keeps its value and the entry stays reachable.
  Buffer::Delete(handle);
  EXPECT_EQ(handle, d);
  EXPECT_EQ(Buffer::Lookup("d/x"), x);

  Buffer::Delete(x);
  // A successful Delete sets the caller's handle to nullptr.
  EXPECT_EQ(x, nullptr);
  EXPECT_EQ(Buffer::Lookup("d/x"), nullptr);
  EXPECT_EQ(HeapFree(), freeWithX);

  // Makes d the default directory just before it is deleted, to show that the default then returns
  // to the root.
  Buffer::SetDefaultDirectory(d);
  Buffer::Delete(handle);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(Buffer::Lookup("/d"), nullptr);
  // Includes the heap that d kept for its entries, so the level from before d was made is reached
  // again.
  EXPECT_EQ(HeapFree(), freeBefore);
  EXPECT_EQ(Spec(Buffer::GetDefaultDirectory()), "/");

  NamedBuffer root = Buffer::GetDefaultDirectory();
  // The root cannot be deleted, and its handle is left as it was.
  Buffer::Delete(root);
  EXPECT_NE(root, nullptr);

  NamedBuffer none = nullptr;
  // A null handle is accepted; getting past this call is the check.
  Buffer::Delete(none);
}

TEST_F(FreshHeap, ScanEntriesVisitsInNameOrder) {
  for (std::string_view name : {"b", "a", "C", "ab"}) Buffer::Create(name, Buffer::kHeap);
  Buffer::Create("plain", Buffer::kHeap);
  // Static, so that the lambda can reach it without a capture. It outlives the test body, hence
  // the clear below.
  static std::vector<std::string> seen;
  seen.clear();
  Buffer::ScanEntries(Buffer::GetDefaultDirectory(), [](NamedBuffer e) { seen.push_back(Name(e)); });
  // Order goes by character code: capitals come before small letters, and "a" comes before the
  // longer "ab".
  EXPECT_EQ(seen, (std::vector<std::string>{"C", "a", "ab", "b", "plain"}));
  seen.clear();
  // "a" is a heap buffer, not a directory, so nothing is visited.
  Buffer::ScanEntries(Buffer::Lookup("a"), [](NamedBuffer e) { seen.push_back(Name(e)); });
  EXPECT_TRUE(seen.empty());
}

TEST_F(FreshHeap, ManyEntriesGrowTheIndexAndStaySorted) {
  std::vector<NamedBuffer> made;
  // Made in falling order, so entries have to be inserted ahead of others rather than appended.
  // "e9" comes after "e89" but before "e90" and thus lands in the middle.
  for (int i = 99; i >= 0; --i) {
    const std::string name = "e" + std::to_string(i);
    made.push_back(Buffer::Create(name, Buffer::kHeap));
    ASSERT_NE(made.back(), nullptr);
  }
  for (int i = 0; i < 100; ++i) {
    const std::string name = "e" + std::to_string(i);
    // made holds e99 first, so e(i) stands at 99 - i; e9, for example, is made[90].
    EXPECT_EQ(Buffer::Lookup(name), made[99 - i]) << name;
  }
}

// ---- Renaming ---------------------------------------------------------------

TEST_F(FreshHeap, RenameMovesTheEntryAndItsMemory) {
  NamedBuffer d = Buffer::Create("d", Buffer::kDirectory);
  NamedBuffer b = Buffer::Create("b", Buffer::kHeap);
  void* p = nullptr;
  Buffer::Allocate(b, 3000, p);
  std::memset(p, 0x5A, 3000);
  // The literal has four bytes with its terminator, which is why the tag can be read back as a
  // string below.
  Buffer::SetTagField(b, std::as_bytes(std::span("tag")));

  // The test goes on with the handle that Rename returns, not with the one it passed in.
  NamedBuffer renamed = Buffer::Rename(b, "c");
  ASSERT_NE(renamed, nullptr);
  EXPECT_EQ(Buffer::Lookup("b"), nullptr);
  EXPECT_EQ(Buffer::Lookup("c"), renamed);

  NamedBuffer moved = Buffer::Rename(renamed, "/d/e");
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(Spec(moved), "/d/e");
  // 3000 bytes took two segments of 2048, and both came along.
  EXPECT_EQ(SizeOf(moved).segmentBytes, 4096);
  char tag[4];
  Buffer::GetTagField(moved, std::as_writable_bytes(std::span(tag)));
  EXPECT_STREQ(tag, "tag");
  // The block itself has not moved: the pointer from before both renames still reads the same
  // bytes.
  EXPECT_EQ(static_cast<unsigned char*>(p)[2999], 0x5A);
  // Freeing through the new handle shows that the free space is accounted to the renamed buffer;
  // its full 4096 bytes are free again.
  Buffer::Deallocate(moved, 3000, p);
  EXPECT_EQ(SizeOf(moved).freeBytes, 4096);

  Buffer::Create("/d/taken", Buffer::kHeap);
  // A name already in use gives the same handle back, while a missing target directory gives
  // nullptr. Either way the buffer stays at /d/e and can still be used.
  EXPECT_EQ(Buffer::Rename(moved, "/d/taken"), moved);
  EXPECT_EQ(Buffer::Rename(moved, "/nowhere/x"), nullptr);
  Buffer::Delete(moved);
  EXPECT_EQ(Buffer::Lookup("/d/e"), nullptr);
  EXPECT_NE(d, nullptr);
}

TEST_F(FreshHeap, RenamingADirectoryKeepsItsEntriesReachable) {
  NamedBuffer d = Buffer::Create("d", Buffer::kDirectory);
  NamedBuffer inner = Buffer::Create("d/inner", Buffer::kDirectory);
  NamedBuffer leaf = Buffer::Create("d/inner/leaf", Buffer::kText);
  Buffer::Create("other", Buffer::kDirectory);
  // Set on the directory about to be moved, to check that the default follows it.
  Buffer::SetDefaultDirectory(inner);

  NamedBuffer movedInner = Buffer::Rename(inner, "/other/in2");
  ASSERT_NE(movedInner, nullptr);
  // The entries' handles stay valid; only the path to them changes.
  EXPECT_EQ(Buffer::Lookup("/other/in2/leaf"), leaf);
  EXPECT_EQ(Spec(leaf), "/other/in2/leaf");
  EXPECT_EQ(Buffer::GetDefaultDirectory(), movedInner);

  // A directory cannot go inside itself.
  NamedBuffer other = Buffer::Lookup("/other");
  EXPECT_EQ(Buffer::Rename(other, "/other/in2/loop"), nullptr);
  EXPECT_EQ(Buffer::Rename(other, "/other/self"), nullptr);
  // The two refused renames must leave the tree as it was.
  EXPECT_EQ(Buffer::Lookup("/other/in2/leaf"), leaf);

  // The moved directory still makes and frees entries in its own heap.
  Buffer::Delete(leaf);
  NamedBuffer fresh = Buffer::Create("/other/in2/fresh", Buffer::kHeap);
  EXPECT_EQ(Spec(fresh), "/other/in2/fresh");
  EXPECT_NE(d, nullptr);
}

// ---- Allocation -------------------------------------------------------------

TEST_F(FreshHeap, AllocationSizesFollowTheirRoundingRules) {
  NamedBuffer small = Buffer::Create("small", Buffer::kHeap);
  void* p = nullptr;
  Buffer::Allocate(small, 1, p);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(SizeOf(small).segmentBytes, 2048);
  // One byte costs a unit of 16, and the buffer grows by whole segments of 2048, leaving 2032
  // free.
  EXPECT_EQ(SizeOf(small).freeBytes, 2048 - 16);

  NamedBuffer mid = Buffer::Create("mid", Buffer::kHeap);
  Buffer::Allocate(mid, 3000, p);
  EXPECT_EQ(SizeOf(mid).segmentBytes, 4096);

  NamedBuffer block = Buffer::Create("block", Buffer::kSingleBlock);
  Buffer::AllocateBlock(block, 1, p);
  ASSERT_NE(p, nullptr);
  int organisation = -1;
  void* header = nullptr;
  std::int32_t size = 0;
  Buffer::GetHeader(block, organisation, header, size);
  EXPECT_EQ(organisation, Buffer::kSingleBlock);
  EXPECT_EQ(header, p);
  // A single-block buffer reports its block as its header, with the rounded size of 2048, not the
  // 1 byte asked for.
  EXPECT_EQ(size, 2048);
  void* second = nullptr;
  // A single-block buffer takes one block only, and AllocateBlock does not work on a heap buffer.
  // Both failures set the pointer to nullptr.
  Buffer::AllocateBlock(block, 1, second);
  EXPECT_EQ(second, nullptr);
  Buffer::AllocateBlock(small, 1, second);
  EXPECT_EQ(second, nullptr);

  // A size of zero or a null buffer also gives nullptr; p still held an address before this call.
  Buffer::Allocate(small, 0, p);
  EXPECT_EQ(p, nullptr);
  Buffer::Allocate(nullptr, 16, p);
  EXPECT_EQ(p, nullptr);

  // Sizes up to 2 stay as they are, 3 and 4 become 4, and larger ones go up to a multiple of 8, so
  // 17 becomes 24.
  struct {
    std::int32_t size, aligned;
  } const aligned[] = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {4, 4}, {5, 8}, {8, 8}, {9, 16}, {17, 24}};
  for (const auto& a : aligned) EXPECT_EQ(Buffer::AlignedSize(a.size), a.aligned) << a.size;
}

TEST_F(FreshHeap, FreedBlocksMergeBackIntoOnePart) {
  NamedBuffer heap = Buffer::Create("heap", Buffer::kHeap);
  std::vector<void*> blocks;
  for (int i = 0; i < 300; ++i) {
    void* p = nullptr;
    // Sizes run from 1 to 50, six times over. That is 6 * 1275 = 7650 bytes, so several segments
    // of 2048 are needed.
    Buffer::Allocate(heap, 1 + i % 50, p);
    ASSERT_NE(p, nullptr);
    // Fills each block to its full size, so blocks that overlapped would spoil their neighbours or
    // the free list.
    std::memset(p, i, static_cast<std::size_t>(1 + i % 50));
    blocks.push_back(p);
  }
  const Size full = SizeOf(heap);
  EXPECT_EQ(full.segments, 1) << "adjacent segments share one record";
  // Free every other block first, then the rest, so merging happens on both sides.
  for (std::size_t i = 0; i < blocks.size(); i += 2) Buffer::Deallocate(heap, 1 + i % 50, blocks[i]);
  // Deallocate needs the size that was allocated, so the formula must match the one in the loop
  // above.
  for (std::size_t i = 1; i < blocks.size(); i += 2) Buffer::Deallocate(heap, 1 + i % 50, blocks[i]);
  const Size empty = SizeOf(heap);
  // With everything freed, the free bytes equal the whole segment space, and they must lie in a
  // single part.
  EXPECT_EQ(empty.freeBytes, full.segmentBytes);
  EXPECT_EQ(empty.freeParts, 1);
  // Deallocate clears the pointer it is given.
  EXPECT_EQ(blocks[7], nullptr);
}

TEST_F(FreshHeap, HeadersAndTagFieldsBelongToTheCaller) {
  NamedBuffer b = Buffer::Create("b", Buffer::kText);
  int marker = 0;
  Buffer::SetHeader(b, &marker, 4);
  int organisation = -1;
  void* header = nullptr;
  std::int32_t size = 0;
  Buffer::GetHeader(b, organisation, header, size);
  EXPECT_EQ(organisation, Buffer::kText);
  EXPECT_EQ(header, &marker);
  EXPECT_EQ(size, 4);
  // A null handle reads as an empty heap buffer: kHeap, no header and size 0, overwriting what the
  // variables held.
  Buffer::GetHeader(nullptr, organisation, header, size);
  EXPECT_EQ(organisation, Buffer::kHeap);
  EXPECT_EQ(header, nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(Buffer::GetOrganization(nullptr), Buffer::kHeap);

  std::vector<std::byte> source(200);
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::byte>(i);
  Buffer::SetTagField(b, source);
  // The tag field holds 128 bytes. The other 72 of the 200 offered are dropped, and reading back
  // leaves the 0xEE fill beyond byte 127 untouched.
  std::vector<std::byte> back(200, std::byte{0xEE});
  Buffer::GetTagField(b, back);
  EXPECT_TRUE(std::equal(back.begin(), back.begin() + 128, source.begin()));
  EXPECT_EQ(back[128], std::byte{0xEE});
}

TEST_F(FreshHeap, ShutdownReturnsEveryBlockToThePlatform) {
  PlatformMemory::Install(1 << 30);
  NamedBuffer b = Buffer::Create("b", Buffer::kHeap);
  void* p = nullptr;
  // Five blocks of 1000000 bytes cannot fit in the first 1280000, so further platform blocks are
  // taken for Shutdown to return.
  for (int i = 0; i < 5; ++i) Buffer::Allocate(b, 1000000, p);
  EXPECT_GT(PlatformMemory::outstanding, 2);
  Buffer::Shutdown();
  EXPECT_EQ(PlatformMemory::outstanding, 0);
  // Makes the module usable again after Shutdown; the tree starts empty, so b is gone.
  Buffer::InitModule();
  EXPECT_EQ(Buffer::Lookup("b"), nullptr);
}

}  // namespace
