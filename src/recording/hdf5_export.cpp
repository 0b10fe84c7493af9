// The HDF5 export: one file with the dataset "codes" (int16 [cycles, 8],
// chunked, made at its size and written chunk by chunk) whose attributes carry the conversion
// and timing, and the dataset "losses" (uint64 [n, 2]: row, cycles).

#include <hdf5.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "acquisition/run_record.h"
#include "files/byte_sink.h"
#include "files/file_access.h"
#include "files/unique_fd.h"
#include "recording/piece_writer.h"
#include "recording/recording_error.h"
#include "recording/recording_export.h"

namespace trelvan {

namespace {

constexpr hsize_t ChunkCycles = 1 << 15;

// One HDF5 handle, closed by its own function.
class Handle {
 public:
  Handle(hid_t id, herr_t (*close)(hid_t)) : id_(id), close_(close) {}
  ~Handle() {
    if (id_ >= 0) close_(id_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  hid_t get() const { return id_; }
  bool ok() const { return id_ >= 0; }
  herr_t Close() {
    const herr_t status = id_ >= 0 ? close_(id_) : -1;
    id_ = -1;
    return status;
  }

 private:
  hid_t id_;
  herr_t (*close_)(hid_t);
};

struct Failed {
  std::string why;
};

void Check(herr_t status, const char* what) {
  if (status < 0) throw Failed{std::string("HDF5 could not ") + what};
}

void Attribute(hid_t on, const char* name, hid_t type, const void* value, hsize_t count = 1) {
  Handle space(count == 1 ? H5Screate(H5S_SCALAR) : H5Screate_simple(1, &count, nullptr), H5Sclose);
  Handle attribute(H5Acreate2(on, name, type, space.get(), H5P_DEFAULT, H5P_DEFAULT), H5Aclose);
  if (!attribute.ok()) throw Failed{std::string("HDF5 could not make the attribute ") + name};
  Check(H5Awrite(attribute.get(), type, value), "write an attribute");
}

void TextAttribute(hid_t on, const char* name, const std::string& text) {
  Handle type(H5Tcopy(H5T_C_S1), H5Tclose);
  Check(H5Tset_size(type.get(), std::max<std::size_t>(text.size(), 1)), "size a text");
  Attribute(on, name, type.get(), text.c_str());
}

// The library keeps global state: one export writes at a time.
std::mutex& LibraryMutex() {
  static std::mutex mutex;
  return mutex;
}

void Write(const Recording& recording, uint64_t first, uint64_t last, const std::string& temp,
           const ExportControl& control) {
  Handle file(H5Fcreate(temp.c_str(), H5F_ACC_EXCL, H5P_DEFAULT, H5P_DEFAULT), H5Fclose);
  if (!file.ok()) throw Failed{"HDF5 could not create " + temp};
  const uint64_t total = last >= first ? last - first + 1 : 0;
  const auto pieces = recording.Pieces(first, total ? last + 1 : first);
  // The rows and the holes are known before anything is read: the dataset
  // is made at its size, and each hole is the row after it and its cycles.
  std::vector<uint64_t> losses;  // row, cycles pairs
  uint64_t rows = 0;
  uint64_t next = first;  // the axis position after the last cycle counted
  for (const Recording::Piece& piece : pieces) {
    if (piece.first > next) losses.insert(losses.end(), {rows, piece.first - next});
    rows += piece.count;
    next = piece.first + piece.count;
  }
  hsize_t dims[2] = {rows, Channels};
  const hsize_t maxDims[2] = {H5S_UNLIMITED, Channels};
  const hsize_t chunk[2] = {ChunkCycles, Channels};
  Handle space(H5Screate_simple(2, dims, maxDims), H5Sclose);
  Handle properties(H5Pcreate(H5P_DATASET_CREATE), H5Pclose);
  Check(H5Pset_chunk(properties.get(), 2, chunk), "set the chunks");
  Handle codes(H5Dcreate2(file.get(), "codes", H5T_STD_I16LE, space.get(), H5P_DEFAULT, properties.get(), H5P_DEFAULT),
               H5Dclose);
  if (!codes.ok()) throw Failed{"HDF5 could not make the dataset"};

  // Whole chunks handed to the library as they are stored (no filter, the
  // codes little-endian as in memory), on a thread of their own while this
  // one reads the next chunk's rows. The last chunk is stored whole too, its
  // rows past the end zero. Only that thread calls the library until the
  // chunks are written.
  static_assert(std::endian::native == std::endian::little, "chunks are written as the codes lie in memory");
  // The library appends each chunk to the file: what it wrote is handed to
  // the disk as it goes (through a descriptor of our own), as every other
  // file's bytes are.
  PosixFileWriter disk;
  const UniqueFd written(::open(temp.c_str(), O_RDONLY | O_CLOEXEC));
  struct Chunks : ByteSink {
    Chunks(hid_t codes, FileWriter& disk, int fd) : codes(codes), fd(fd), behind(disk, fd) {}
    hid_t codes;
    int fd;
    WriteBehind behind;
    uint64_t next = 0;  // the chunk the next piece is
    bool Put(const char* data, std::size_t size) override {
      const hsize_t offset[2] = {next++ * ChunkCycles, 0};
      if (H5Dwrite_chunk(codes, H5P_DEFAULT, 0, offset, size, data) < 0) return false;
      struct stat st {};
      if (fd >= 0 && ::fstat(fd, &st) == 0) behind.Wrote(static_cast<uint64_t>(st.st_size));
      return true;
    }
  } chunks(codes.get(), disk, written.get());
  {
    PieceWriter writer(chunks);
    std::size_t p = 0;  // the piece being read, and the rows of it read
    uint64_t taken = 0;
    for (uint64_t k = 0; k * ChunkCycles < rows; ++k) {
      if (control.cancel && control.cancel->load()) throw Failed{"cancelled"};
      const uint64_t n = std::min<uint64_t>(ChunkCycles, rows - k * ChunkCycles);
      auto* chunk = reinterpret_cast<int16_t*>(writer.Buffer(ChunkCycles * CycleBytes));
      uint64_t filled = 0, axisEnd = first;
      while (filled < n) {
        const Recording::Piece& piece = pieces[p];
        const uint64_t take = std::min(n - filled, piece.count - taken);
        recording.files()[piece.file]->ReadRows(piece.row + taken, take, chunk + filled * Channels);
        filled += take;
        taken += take;
        axisEnd = piece.first + taken;
        if (taken == piece.count) ++p, taken = 0;
      }
      std::fill(chunk + n * Channels, chunk + ChunkCycles * Channels, int16_t{0});
      if (!writer.Hand(ChunkCycles * CycleBytes)) throw Failed{"HDF5 could not write the codes"};
      if (control.progress) control.progress(axisEnd - first, total);
    }
    if (!writer.Finish()) throw Failed{"HDF5 could not write the codes"};
  }
  if (control.progress && total > 0 && next <= last) control.progress(total, total);

  RecordedConversion conversion;
  if (!pieces.empty()) conversion = recording.files()[pieces.front().file]->conversion();
  const double fullScale = conversion.fullScaleVolts;
  Attribute(codes.get(), "full_scale_volts", H5T_NATIVE_DOUBLE, &fullScale);
  Attribute(codes.get(), "factors", H5T_NATIVE_FLOAT, conversion.factors.data(), Channels);
  TextAttribute(codes.get(), "conversion",
                "volts = float32(float32(code) * float32(full_scale_volts / 32768)) * float32(factor)");
  TextAttribute(codes.get(), "channels", "AN1,AN2,AN3,AN4,AN5,AN6,AN7,AN8");
  Attribute(codes.get(), "first_cycle_index", H5T_NATIVE_UINT64, &first);
  if (recording.periodUs()) {
    const double period = *recording.periodUs();
    Attribute(codes.get(), "period_us", H5T_NATIVE_DOUBLE, &period);
    const double seconds = *recording.Seconds(first);
    Attribute(codes.get(), "first_cycle_seconds", H5T_NATIVE_DOUBLE, &seconds);
  }
  if (const auto utc = recording.UtcMicros(first)) TextAttribute(codes.get(), "first_cycle_utc", UtcText(*utc));

  const hsize_t lossDims[2] = {losses.size() / 2, 2};
  Handle lossSpace(H5Screate_simple(2, lossDims, nullptr), H5Sclose);
  Handle lossSet(H5Dcreate2(file.get(), "losses", H5T_STD_U64LE, lossSpace.get(), H5P_DEFAULT, H5P_DEFAULT,
                            H5P_DEFAULT),
                 H5Dclose);
  if (!lossSet.ok()) throw Failed{"HDF5 could not make the losses"};
  if (!losses.empty()) {
    Check(H5Dwrite(lossSet.get(), H5T_NATIVE_UINT64, H5S_ALL, H5S_ALL, H5P_DEFAULT, losses.data()), "write the losses");
  }
  TextAttribute(lossSet.get(), "columns", "row,cycles");
  lossSet.Close();
  codes.Close();
  if (file.Close() < 0) throw Failed{"HDF5 could not complete " + temp};
}

}  // namespace

WriteOutcome ExportHdf5(const Recording& recording, uint64_t first, uint64_t last, const std::string& path,
                        const ExportControl& control) {
  const std::string temp = path + ".part";
  std::lock_guard lock(LibraryMutex());
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);  // failures are reported here, not printed
  ::unlink(temp.c_str());
  try {
    Write(recording, first, last, temp, control);
  } catch (const Failed& failed) {
    ::unlink(temp.c_str());
    return WriteOutcome{false, {}, failed.why};
  } catch (const RecordingError& e) {
    ::unlink(temp.c_str());
    return WriteOutcome{false, {}, e.what()};
  }
  const int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
  const int error = fd < 0 ? errno : ::fsync(fd) != 0 ? errno : 0;
  if (fd >= 0) ::close(fd);
  if (error != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
    const int e = error != 0 ? error : errno;
    ::unlink(temp.c_str());
    return WriteOutcome{false, {}, ErrorText(e)};
  }
  return WriteOutcome{true, path, {}};
}

}  // namespace trelvan
