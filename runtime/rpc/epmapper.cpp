#include "runtime/rpc/epmapper.h"

namespace rpc {
namespace {

using ndr::peek;

// A tower is a list of floors, each a protocol with its data and then an address. Its lengths are
// little-endian and unaligned in every transfer syntax (C706 appendices I and L).
enum Protocol : uint8_t { Tcp = 0x07, Ip = 0x09, ConnectionOriented = 0x0B, Uuid = 0x0D };

constexpr size_t most_towers = 4, handle_size = 20;

void write_length(Buffer& tower, size_t length) { ndr::poke(tower.extend(2), 2, length); }

void write_floor(Buffer& tower, Protocol protocol, Bytes data, Bytes address) {
  write_length(tower, 1 + data.size());
  *tower.extend(1) = protocol;
  tower.append(data);
  write_length(tower, address.size());
  tower.append(address);
}

// 0 if the tower has none.
uint16_t tcp_port(Bytes tower) {
  ndr::Reader reader(tower);
  auto length = [&] { return peek(reader.bytes(2).data(), 2); };
  for (size_t floors = length(); floors > 0; --floors) {
    const Bytes protocol = reader.bytes(length());
    const Bytes address = reader.bytes(length());
    if (protocol.size() == 1 && protocol[0] == Tcp && address.size() == 2)
      return peek(address.data(), 2, true);
  }
  return 0;
}

}  // namespace

void write_map_request(Buffer& out, const ndr_syntax_id& interface) {
  Buffer tower;
  write_length(tower, 5);
  for (const ndr_syntax_id* syntax : {&interface, &ndr_transfer_syntax}) {
    // The UUID and the major version are the data, the minor version is the address.
    Buffer id;
    ndr::ndr_push_struct_blob(id, ndr::Described<ndr_syntax_id>::type, syntax);
    write_floor(tower, Uuid, Bytes(id).first(18), Bytes(id).last(2));
  }
  write_floor(tower, ConnectionOriented, {}, {ndr::zeros, 2});
  write_floor(tower, Tcp, {}, {ndr::zeros, 2});
  write_floor(tower, Ip, {}, {ndr::zeros, 4});

  ndr::Writer writer(out);
  writer.word(1);  // a pointer to the nil object
  writer.zeroed(sizeof(GUID));
  writer.word(2);  // a pointer to the tower
  writer.word(tower.size());
  writer.put(4, tower.size());
  writer.bytes(tower);
  writer.align(4);
  writer.zeroed(handle_size);
  writer.put(4, most_towers);
}

uint16_t read_map_reply(Bytes stub, ndr::Syntax syntax) {
  return parsing("answer of the endpoint mapper", [&] {
    ndr::Reader reader(stub, syntax);
    reader.bytes(handle_size);
    reader.bytes(12);  // the number of towers, the room for them and their offset
    size_t towers = 0;
    for (size_t pointers = reader.conformance(); pointers > 0; --pointers)
      towers += reader.word() != 0;
    uint16_t port = 0;
    for (; towers > 0; --towers) {
      reader.word();
      const Bytes tower = reader.bytes(reader.get(4));
      if (!port) port = tcp_port(tower);
    }
    constexpr uint32_t ept_s_not_registered = 0x16C9A0D6;
    uint32_t code = reader.get(4);
    if (!code && !port) code = ept_s_not_registered;
    if (code)
      throw PeerError{code,
                      "the endpoint mapper knows no TCP port for this interface: " +
                          status::fault_errstr(code)};
    return port;
  });
}

}  // namespace rpc
