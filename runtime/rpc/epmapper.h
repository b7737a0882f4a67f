// The one question that a client has for the endpoint mapper: ept_map (MS-RPCE 2.2.1.2.5).
#pragma once

#include "runtime/rpc/pdu.h"

namespace rpc {

inline constexpr ndr_syntax_id epmapper_syntax{
    {0xE1AF8308, 0x5D1F, 0x11C9, {0x91, 0xA4}, {0x08, 0x00, 0x2B, 0x14, 0xA0, 0xFA}},
    3};
inline constexpr uint16_t ept_map_opnum = 3;

void write_map_request(Buffer& out, const ndr_syntax_id& interface);
// Returns the TCP port. The address beside it is ignored: a peer must not send us elsewhere.
uint16_t read_map_reply(Bytes stub, ndr::Syntax syntax);

}  // namespace rpc
