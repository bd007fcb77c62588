// The game server's world events of progress, goods and social life, one
// well-formed event of every kind, as the peer scripts and the fuzz seeds
// send them inside Deltas messages.
#pragma once
#include <string>
#include <vector>

// Every kind once: levels and skills, vocations, attributes, refusals,
// goods, trades, tasks, guilds, parties and chat, about the entity `id`
// in world `world` (the party and guild records name `id` as well).
std::vector<std::string> Peer_ProgressEvents(int id, int world);
// A Deltas message carrying the events.
std::string Peer_Deltas(const std::vector<std::string>& events);
// A chat line of the speaker in the world (showMessages).
std::string Peer_ChatLine(int id, int world, const std::string& textual);
