// The game servers' messages built and checked with json-c, zlib and
// OpenSSL's Base64, apart from the engine's reader and writer: split
// messages as the game server sends them and the patterns the test peer
// expects. Used by the peer (Game_Peer.h) and the fuzz target's seeds.
#pragma once
#include <string>
#include <vector>

// The joined text of a split message (flag digit first) and its parts as
// "Chunked" messages, for tests and seeds that send them otherwise.
std::string Peer_ChunkText(const std::string& message, bool compressed);
std::vector<std::string> Peer_ChunkParts(const std::string& key, const std::string& text, int parts);
// True when the JSON text matches the pattern (as Expect matches).
bool Peer_JsonMatches(const std::string& pattern, const std::string& text);

