// The device mode (MS-RPRN 2.2.2.1): a public part that may stop early, then the driver's bytes.
#include "librpc/interface/handles.h"

namespace {

using namespace ndr;

constexpr const Type& type = Described<spoolss_DeviceMode>::type;
constexpr size_t full_size = 220, least_size = 76, size_at = 68, extra_length_at = 70;

using PublicPart = std::array<uint8_t, full_size>;

const spoolss_DeviceMode& device_mode(const void* record) {
  return *static_cast<const spoolss_DeviceMode*>(record);
}

PublicPart public_part(const void* record) {
  PublicPart part{};
  write_flat_record(type, record, part);
  return part;
}

// A short size is kept unless it would cut something off. So a device mode that was received goes
// back unchanged, and nothing that the caller set is lost.
size_t public_size(const void* record) {
  const size_t size = device_mode(record).size;
  if (size < least_size || size >= full_size || size % 4) return full_size;
  return std::memcmp(&public_part(record)[size], zeros, full_size - size) ? full_size : size;
}

Bytes extra(const void* record) {
  const Bytes bytes = gavroc::bytes_of(device_mode(record).driverextra_data.bytes);
  require(bytes.size() <= 0xFFFF, Error::Length);
  return bytes;
}

size_t size(const void* record) { return public_size(record) + extra(record).size(); }

void write(const void* record, std::span<uint8_t> out) {
  const size_t size = public_size(record);
  const Bytes bytes = extra(record);
  std::memcpy(out.data(), public_part(record).data(), size);
  poke(&out[size_at], 2, size);
  poke(&out[extra_length_at], 2, bytes.size());
  std::copy(bytes.begin(), bytes.end(), out.begin() + size);
}

size_t read(Budget& budget, Bytes in, void* record) {
  require(in.size() >= least_size, Error::Truncated);
  const size_t size = peek(&in[size_at], 2), extra_length = peek(&in[extra_length_at], 2);
  require(size >= least_size, Error::Length);
  require(size + extra_length <= in.size(), Error::Truncated);

  PublicPart part{};
  std::memcpy(part.data(), in.data(), std::min(size, full_size));
  read_flat_record(budget, type, part, record);
  replace(&static_cast<spoolss_DeviceMode*>(record)->driverextra_data,
          extra_length ? budget.blob(in.subspan(size, extra_length)) : Hold());
  return size + extra_length;
}

}  // namespace

constinit const ndr::Opaque device_mode_codec{size, write, read};
