// The floor of a top-rate run for record_vs_window.sh: the least a
// recorder must do, in a process of its own. The simulated module (which
// makes its cycles inside the process that reads them) is read every
// 200 ms at 1 us, and every 6,000,000 cycles go to a file of their own with
// one write, a flush and a close on a thread of their own (the reads go on
// into a second buffer): no store step, no loss estimate, no sidecars. Prints "lost 0 dropped <the module's count>".
// Usage: floor_run FOLDER SECONDS
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "device/linked/linked_device_library.h"
#include "kavrel_sim.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: floor_run FOLDER SECONDS\n", stderr);
    return 2;
  }
  constexpr uint32_t FileCycles = 6'000'000, ChunkBytes = 25'600'000;
  trelvan::LinkedDeviceLibrary device;
  const uint8_t index = device.OpenDevice();
  AdcConfig config{};
  if (index == KAVREL_NO_DEVICE || !device.ADCGetConfig(index, &config)) return 1;
  config.modeBits = 0x10;  // +/-10 V, microseconds, no oversampling
  config.trigBits = 0x01;  // Period
  config.wPeriod = 1;
  config.maxCycles = 0;
  config.trigCnt = 0;
  if (!device.ADCSetConfig(index, &config) || !device.ADCStart(index)) return 1;
  device.InitFIFO(index);
  const std::size_t capacity = std::size_t{FileCycles} * 16 + ChunkBytes;
  std::unique_ptr<uint8_t[]> file = std::make_unique_for_overwrite<uint8_t[]>(capacity);
  std::unique_ptr<uint8_t[]> writing = std::make_unique_for_overwrite<uint8_t[]>(capacity);
  std::thread writer;
  std::size_t held = 0;
  int files = 0;
  const auto write = [&] {
    if (writer.joinable()) writer.join();
    std::swap(file, writing);
    const std::string path = std::string(argv[1]) + "/floor " + std::to_string(++files) + ".bin";
    writer = std::thread([path, bytes = writing.get(), size = held] {
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd < 0) std::exit(1);
      for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n <= 0) std::exit(1);
        done += static_cast<std::size_t>(n);
      }
      ::fdatasync(fd);
      ::close(fd);
    });
    held = 0;
  };
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[2]));
  auto due = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < end) {
    due += std::chrono::milliseconds(200);
    std::this_thread::sleep_until(due);
    uint32_t bytes = 0;
    do {
      bytes = 0;
      device.ReadFIFO(index, file.get() + held, ChunkBytes, &bytes);
      held += bytes;
      if (held >= std::size_t{FileCycles} * 16) write();
    } while (bytes == ChunkBytes);
  }
  const unsigned long long dropped = KavrelSim_DroppedCycles();
  device.ADCStop(index);
  if (held > 0) write();
  writer.join();
  device.CloseDevice(index);
  std::printf("lost 0 dropped %llu\n", dropped);
  return 0;
}
