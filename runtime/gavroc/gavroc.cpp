#include "runtime/gavroc/gavroc.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "runtime/gavroc/pool.h"

namespace gavroc {
namespace {

void release_pointer(const Kind&, void* element) noexcept {
  gavroc_unlink(*static_cast<void**>(element));
}

constinit Pool pool;

}  // namespace

constinit const Kind text_kind{"char", 1};
constinit const Kind blob_kind{"DATA_BLOB", 1};
constinit const Kind pointer_kind{"void *", sizeof(void*), release_pointer};
constinit Ledger ledger;

Hold gavroc_named_const(const Kind& kind, size_t count) {
  if (count > UINT32_MAX || (ledger.fail_in && --ledger.fail_in == 0)) throw std::bad_alloc();
  const size_t size = sizeof(Header) + count * kind.size;
  void* memory = pool.take(size);
  if (!memory) throw std::bad_alloc();
  ++ledger.live_blocks;
  ledger.bytes_requested += size;
  return Hold(new (memory) Header{&kind, static_cast<uint32_t>(count), 1} + 1);
}

void _gavroc_free(const void* block) noexcept {
  Header& head = header(block);
  if (const Kind& kind = *head.kind; kind.release) {
    auto* element = reinterpret_cast<uint8_t*>(&head + 1);
    for (size_t i = 0; i < head.count; ++i, element += kind.size) kind.release(kind, element);
  }
  --ledger.live_blocks;
  pool.give(&head, sizeof(Header) + size_t{head.count} * head.kind->size);
}

Hold _gavroc_array(const Kind& kind, size_t count) {
  Hold block = gavroc_named_const(kind, count);
  std::memset(block.get(), 0, count * kind.size);
  return block;
}

Hold gavroc_strdup(std::string_view text) {
  Hold block = gavroc_named_const(text_kind, text.size() + 1);
  *std::copy(text.begin(), text.end(), block.get<char>()) = '\0';
  return block;
}

Hold data_blob_gavroc_named(std::span<const uint8_t> bytes) {
  Hold block = gavroc_named_const(blob_kind, bytes.size());
  std::copy(bytes.begin(), bytes.end(), block.get());
  return block;
}

}  // namespace gavroc
