// Prints the NTLMv2 values for the inputs of MS-NLMP 4.2.4. Python cannot fix the nonces.
#include <cstdio>

#include "runtime/rpc/ntlm.h"

namespace {

using namespace rpc::ntlm;

void print(const char* name, Bytes bytes) {
  std::printf("%s ", name);
  for (const uint8_t byte : bytes) std::printf("%02x", byte);
  std::printf("\n");
}

}  // namespace

int main() {
  Nonces nonces{};
  nonces.client_challenge.fill(0xAA);
  nonces.session_key.fill(0x55);
  const uint8_t server_challenge[] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  const char16_t pairs[] = u"\2\14Domain\1\14Server\0";
  const Responses responses({"User", "Domain", "Password", "COMPUTER"},
                            nonces,
                            server_challenge,
                            {reinterpret_cast<const uint8_t*>(pairs), sizeof pairs});
  print("lm", responses.lm);
  print("proof", Bytes(responses.nt).first(16));
  print("key", responses.encrypted_session_key);

  char16_t text[] = u"Plaintext";
  const std::span<uint8_t> message(reinterpret_cast<uint8_t*>(text), sizeof text - 2);
  print("signature", Session(nonces.session_key).outgoing.seal(message, message));
  print("sealed", message);
}
