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

// Every kind of the events that change bodies and show what happens to
// them once: appearance and status, PvP and death, path markers, runes,
// damage, healing, projectiles, effects and area markers, about the entity
// `id` in world `world`, aimed (projectiles, effects) at the entity
// `target`; the death of a player is Peer_PlayerDied.
std::vector<std::string> Peer_BodyEvents(int id, int world, int target);
// The player `id` dies and comes back as a character of `world` at (5, 5).
std::string Peer_PlayerDied(int id, int world);
// One event of the kinds a fight sends most, the k-th of a mix: move,
// damage (plain, critical, of a kind, absorbed), heal, mana, effect and
// projectile, about the entity `id` in world `world`, aimed at `target`.
// Each ten in a row take 20 hit points and give 3 mana points when the
// entity starts with no mana (2 of the hit points are taken from mana
// once it has some) and leave it where it was.
std::string Peer_FightEvent(int k, int id, int world, int target);
// The game server's answer to an Attack on `target`: a Deltas message with
// the hit (damageEntity of `damage`, no mana buff) and, when the target
// falls, its delete event.
std::string Peer_AttackAnswer(int target, int damage, bool falls);

// People and pickups in world 3 on rows 5 to 9 around tile (10, 7), entity
// ids 2301 on, as two WorldEntities messages: players, NPCs and drops as the
// development server makes them (2301..2306: "Ann" in the party of `id`,
// "Harlun", the storage NPC, "Trader" at -1/-1, 150 gold and 3 potions on
// tile (11, 7)), then hostile records (2311..2322): names that are no text,
// are markup or broken text, hit points that are not finite or of another
// kind, a maxHp of 0, party ids of every kind, NPC sprites that name no
// asset or a path, drops with items unknown or mistyped and amounts of
// every size and kind.
std::vector<std::string> Peer_PeopleMessages(int id);
// The answers about them, in a Deltas message: pickups well-formed and
// hostile, leaving and disbanding the party of `id` with ids of every kind,
// and the two drops deleted.
std::string Peer_PickupAndPartyAnswers(int id);
