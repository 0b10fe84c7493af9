#include "recording/mapping_guard.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <mutex>

namespace trelvan {

namespace {

// The guarded mappings: what the handler looks through. A slot is taken
// under the mutex; the handler only loads (no lock in a signal handler).
struct Slot {
  std::atomic<uintptr_t> start{0};  // 0: free
  std::atomic<uintptr_t> end{0};
  std::atomic<bool> damaged{false};
};
constexpr std::size_t SlotCount = 1 << 15;
std::array<Slot, SlotCount> slots;
std::atomic<std::size_t> slotsUsed{0};  // every slot in use lies below this
std::mutex slotsMutex;
uintptr_t pageSize = 4096;
struct sigaction previous {};

void OnSigbus(int signal, siginfo_t* info, void* context) {
  const auto at = reinterpret_cast<uintptr_t>(info->si_addr);
  const std::size_t used = slotsUsed.load(std::memory_order_acquire);
  for (std::size_t i = 0; i < used; ++i) {
    const uintptr_t start = slots[i].start.load(std::memory_order_acquire);
    if (start == 0 || at < start || at >= slots[i].end.load(std::memory_order_acquire)) continue;
    void* page = reinterpret_cast<void*>(at & ~(pageSize - 1));
    if (::mmap(page, pageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
      slots[i].damaged.store(true, std::memory_order_release);
      return;  // the read is made again, of zeros
    }
    break;
  }
  // Not a guarded read: as if the guard were not there.
  if (previous.sa_flags & SA_SIGINFO) {
    previous.sa_sigaction(signal, info, context);
  } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(signal);
  } else {
    ::signal(SIGBUS, SIG_DFL);  // the read faults again, with the default action
  }
}

void InstallHandler() {
  pageSize = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  struct sigaction action {};
  action.sa_sigaction = OnSigbus;
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGBUS, &action, &previous);
}

}  // namespace

std::unique_ptr<GuardedMapping> GuardedMapping::Map(int fd, uint64_t bytes, bool sequential) {
  static std::once_flag installed;
  std::call_once(installed, InstallHandler);
  if (bytes == 0) return nullptr;
  std::lock_guard lock(slotsMutex);
  const std::size_t used = slotsUsed.load(std::memory_order_relaxed);
  std::size_t slot = 0;
  while (slot < used && slots[slot].start.load(std::memory_order_relaxed) != 0) ++slot;
  if (slot == SlotCount) return nullptr;
  void* at = ::mmap(nullptr, bytes, PROT_READ, MAP_SHARED, fd, 0);
  if (at == MAP_FAILED) return nullptr;
  // Read here and there (a column's edges): a page not in the page cache is
  // read alone, not with the megabytes around it.
  ::madvise(at, bytes, sequential ? MADV_SEQUENTIAL : MADV_RANDOM);
  const auto start = reinterpret_cast<uintptr_t>(at);
  slots[slot].damaged.store(false, std::memory_order_relaxed);
  slots[slot].end.store(start + bytes, std::memory_order_relaxed);
  slots[slot].start.store(start, std::memory_order_release);
  if (slot == used) slotsUsed.store(used + 1, std::memory_order_release);
  return std::unique_ptr<GuardedMapping>(new GuardedMapping(static_cast<const uint8_t*>(at), bytes, slot));
}

GuardedMapping::~GuardedMapping() {
  {
    std::lock_guard lock(slotsMutex);
    slots[slot_].start.store(0, std::memory_order_release);
  }
  ::munmap(const_cast<uint8_t*>(data_), size_);
}

bool GuardedMapping::damaged() const { return slots[slot_].damaged.load(std::memory_order_acquire); }

}  // namespace trelvan
