/*
 * Holds one deque shared by the whole program, oldest event at the front, and searches it from
 * that end either by kind mask or by a caller's test.
 */
#include "platform/EventQueue.h"

#include <deque>

namespace EventQueue {

namespace {
std::deque<EventRecord> queue;
}  // namespace

int MaskOf(int what) {
  // Kind 23 lies beyond the 16 mask bits, so it borrows bit 10 (0x0400); a kind 10 would answer to
  // that same bit.
  if (what == kHighLevelEvent) return kHighLevelEventMask;
  return what >= 0 && what < 16 ? 1 << what : 0;
}

void Clear() { queue.clear(); }

void Post(const EventRecord& event) {
  if (queue.size() >= kCapacity) queue.pop_front();
  queue.push_back(event);
}

bool Take(int mask, EventRecord& event, bool remove) {
  for (auto it = queue.begin(); it != queue.end(); ++it) {
    if ((MaskOf(it->what) & mask) == 0) continue;
    event = *it;
    if (remove) queue.erase(it);
    return true;
  }
  return false;
}

bool TakeFirst(bool (*match)(const EventRecord& event), EventRecord& event) {
  for (auto it = queue.begin(); it != queue.end(); ++it) {
    if (!match(*it)) continue;
    event = *it;
    queue.erase(it);
    return true;
  }
  return false;
}

void Flush(int whichMask, int stopMask) {
  for (auto it = queue.begin(); it != queue.end();) {
    const int m = MaskOf(it->what);
    // The stop test comes first, so an event named by both masks stays queued and ends the flush.
    if ((m & stopMask) != 0) return;
    it = (m & whichMask) != 0 ? queue.erase(it) : it + 1;
  }
}

}  // namespace EventQueue
