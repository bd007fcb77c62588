// Seeds for fuzz_server_messages: the local peer's conversations, each as
// one input (gate byte, then payloads separated by 0xFF): pings, notices,
// the start-up data, World, Deltas with and without event, split messages
// plain and compressed with two keys interleaved and a repeated part, and
// the world events of every kind; people and pickups, well-formed and
// hostile; and a crowd: 500 entities walking, created and deleted over a
// 300-item database.
#include <cstdio>
#include <string>
#include <vector>

#include "game/peer/Peer_Events.h"
#include "game/peer/Peer_Messages.h"

namespace {

void Write(const std::string& folder, int n, bool gateOpen, const std::vector<std::string>& payloads,
           bool inWorld = false)
{
    std::string bytes(1, char((gateOpen ? 1 : 0) | (inWorld ? 2 : 0)));
    for (size_t i = 0; i < payloads.size(); ++i) bytes += (i ? "\xff" : "") + payloads[i];
    const std::string path = folder + "/seed" + std::to_string(n);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return 1;
    const std::string folder = argv[1];
    const std::string resChar =
        R"({"Type":"ResChar","character":{"type":1,"entityId":1001,"worldInd":0,"x":10,"y":10},)"
        R"("taskCollection":[],"dailyTasks":[],"forgeItems":[],"spells":[{"id":0}],"items":[{"id":0},{"id":1}],)"
        R"("maxAtrDefense":100,"movementFactor":1,"formulaVariation":{},"timezone":0})";
    const std::vector<std::string> talk = {
        R"({"Type":"Ping","Time":1000,"seq":0})",
        R"({"Type":"AlreadyIn","seq":1})",
        R"({"Type":"CharacterBanned","reason":"%s {0}","time":1700000000000,"seq":3})",
        R"({"Type":"WrongVersion"})",
        R"({"Type":"World","entities":[{"entityId":5,"type":5,"worldInd":3,"x":4,"y":4},{"entityId":5,"type":"monster"}]})",
        R"({"Type":"WorldEntities","entities":[{"entityId":5}]})",
        R"({"Type":"Deltas","deltas":[{"event":"create","entityId":5},{"x":1},{"event":"move"}]})",
        R"({"Type":"Close","reason":"bye"})",
    };
    int n = 0;
    Write(folder, n++, false, talk);
    Write(folder, n++, true, talk);
    for (bool compressed : {false, true}) {
        const auto a = Peer_ChunkParts("a", Peer_ChunkText(resChar, compressed), 3);
        const auto b = Peer_ChunkParts("b", Peer_ChunkText(R"({"Type":"Ping","Time":5})", compressed), 2);
        Write(folder, n++, false, {a[0], b[0], a[1], a[1], b[1], a[2]});
        Write(folder, n++, true, Join(Peer_ChunkParts("7", Peer_ChunkText(talk[6], compressed), 1), talk));
    }
    Write(folder, n++, true, {"", "{", "[]", R"({"Type":"Chunked","key":"x","i":1,"of":1,"subStr":"x"})"});
    // In the world: every presence and movement event on the registered
    // entities (1001 the local player, 2001..2006 the others).
    const std::vector<std::string> world = {
        R"({"Type":"Deltas","deltas":[{"event":"create","entity":{"type":5,"entityId":2100,"worldInd":3,"x":9,"y":9}},)"
        R"({"event":"create","entity":{"type":5,"entityId":2005,"worldInd":3,"x":1,"y":1,"hp":3}},)"
        R"({"event":"updateFace","entityId":2005,"face":2},{"event":"moveSelf","entityId":1001,"x":0,"y":-1},)"
        R"({"event":"move","entityId":2001,"face":4,"x":1},{"event":"move","entityId":1001,"x":1},)"
        R"({"event":"rejectMove","entityId":2001,"x":3,"y":4},{"event":"rejectMove","entityId":2002,"y":4},)"
        R"({"event":"path","entityId":2005,"path":[1,2]},{"event":"playerVisible","entityId":2001,"visible":false},)"
        R"({"event":"teleportEntity","entityId":2005,"x":1,"y":2,"worldInd":4},)"
        R"({"event":"teleportEntity","entityId":1001,"x":1,"y":2,"worldInd":7},)"
        R"({"event":"delete","entityId":2004},{"event":"delete","entityId":424242}]})",
        R"({"Type":"WorldEntities","entities":[{"type":5,"entityId":2005,"worldInd":3,"x":2,"y":2},)"
        R"({"type":4,"entityId":2200,"worldInd":3,"x":2,"y":3}]})",
        R"({"Type":"Deltas","deltas":[{"event":"create","entity":{"type":9,"entityId":1,"worldInd":0,"x":0,"y":0}},)"
        R"({"event":"create","entity":{"type":5,"entityId":1e300,"worldInd":35,"x":0,"y":0,"applyMoveForce":1}},)"
        R"({"event":"delete","entityId":1001}]})",
    };
    Write(folder, n++, true, world, true);
    Write(folder, n++, false, Join({resChar}, world), true);
    // Progress, goods and social events of every kind: about the local
    // player, another player, a monster of another world and nobody; then
    // hostile forms (members of the wrong kind, markup, a 1 MB chat line).
    for (int id : {1001, 2001, 2006, 424242}) Write(folder, n++, true, {Peer_Deltas(Peer_ProgressEvents(id, 3))}, true);
    Write(folder, n++, true, {Peer_Deltas(Peer_ProgressEvents(1001, 4))}, true);
    const std::vector<std::string> hostile = {
        R"({"event":"levelUp","entityId":1001,"level":"7"})",
        R"({"event":"experienceGain","entityId":1001,"experienceGain":1e308,"worldInd":3})",
        R"({"event":"skillUp","entityId":1001,"skillName":"melee","skill":7})",
        R"({"event":"skillGain","entityId":2005,"skillName":"x","tick":1})",
        R"({"event":"ranking","entityId":1001,"rankList":[[1,2],"x",[1,2,3]]})",
        R"({"event":"partyDisband","partyId":null})",
        R"({"event":"guildUpdate","entityId":1001,"guildInv":{}})",
        R"({"event":"updateInv","entityId":1001,"inv":[7,{"id":"3","amt":"x"}],"equip":[]})",
        Peer_ChatLine(2001, 3, "[c_red]x[/c][spr_logo]"),
        Peer_ChatLine(2001, 3, std::string(1 << 20, 'w')),
    };
    Write(folder, n++, true, {Peer_Deltas(hostile)}, true);
    // Events that change bodies and show what happens to them, every kind:
    // about the local player, another player, an NPC, a monster, a monster
    // of another world and nobody; a fight's burst; then hostile forms.
    for (int id : {1001, 2001, 2002, 2005, 2006, 424242}) {
        std::vector<std::string> events = Peer_BodyEvents(id, 3, id == 1001 ? 2005 : 1001);
        if (id == 1001 || id == 2001) events.push_back(Peer_PlayerDied(id, 3));
        Write(folder, n++, true, {Peer_Deltas(events)}, true);
    }
    std::vector<std::string> fight;
    for (int k = 0; k < 600; ++k) fight.push_back(Peer_FightEvent(k, k % 2 ? 2005 : 2002, 3, 1001));
    Write(folder, n++, true, {Peer_Deltas(fight)}, true);
    const std::vector<std::string> hostileBodies = {
        R"({"event":"damageEntity","entityId":2001,"damage":"7","buff":false})",
        R"({"event":"damageEntity","entityId":2001,"damage":1e308,"buff":true,"subType":-1e300,"critical":"yes"})",
        R"({"event":"healEntity","entityId":2001,"heal":null})",
        R"({"event":"pvpUpdate","entityId":1001,"skull":{}})",
        R"({"event":"pvpUpdate","entityId":1001,"skull":[1,2]})",
        R"({"event":"banEntity","entityId":1001,"ban":{"timer":"soon"}})",
        R"({"event":"updateName","entityId":1001,"name":{"x":1},"canChangeName":true})",
        R"({"event":"spawnProjectile","entityId":2001,"target":{"id":2001},"sprite":1e9,"worldInd":3,"speed":-4})",
        R"({"event":"spawnProjectile","entityId":2001,"target":{"targetPos":{"x":"a"}},"sprite":1,"worldInd":3})",
        R"({"event":"spawnEffect","target":{"id":1001},"sprite":"../../etc/passwd"})",
        R"({"event":"actionRadius","target":{"targetPos":{"x":0,"y":0,"worldInd":3}},"spriteStr":5,"points":[7,{"x":1e308}]})",
        R"({"event":"DEBUG_losCheck","points":{"x":1}})",
        R"({"event":"playerDied","character":{"type":1,"entityId":1001,"worldInd":99,"x":0,"y":0}})",
        R"({"event":"playerDied","character":7})",
    };
    Write(folder, n++, true, {Peer_Deltas(hostileBodies)}, true);
    // Spells in the world: fireballs and bursts, effects on tiles and
    // entities, walls with lifetimes and colliders, then their hostile forms.
    const std::vector<std::string> spellsInWorld = {
        R"({"event":"spawnProjectile","entityId":2001,"target":{"id":1001},"sprite":"sprFireball","worldInd":3,"speed":8,"hitSpr":"sprBurst"})",
        R"({"event":"spawnProjectile","entityId":2001,"target":{"targetPos":{"worldInd":3,"x":12,"y":7}},"sprite":"sprFireball","worldInd":3,"speed":0.5})",
        R"({"event":"spawnProjectile","entityId":2001,"target":{"id":1001},"sprite":"sprFireball","worldInd":3,"speed":1e999,"hitSpr":"nothing"})",
        R"({"event":"spawnProjectile","entityId":2001,"target":{"id":1001},"sprite":"sprFireball","worldInd":3,"speed":0,"hitSpr":"sprBurst"})",
        R"({"event":"spawnEffect","target":{"targetPos":{"worldInd":3,"x":9,"y":7}},"sprite":"sprBurst"})",
        R"({"event":"spawnEffect","target":{"id":2001},"sprite":"no_such_sprite"})",
        R"({"event":"spawnEffect","target":{"targetPos":{"worldInd":3,"x":1e308,"y":-1e308}},"sprite":"sprBurst"})",
        R"({"event":"create","entity":{"type":3,"entityId":2201,"worldInd":3,"x":12,"y":7,"properties":{"sprite":"sprMwallRune","animation":"stretched","collision":1},"spawned":1000000,"expires":1020000}})",
        R"({"event":"create","entity":{"type":3,"entityId":2202,"worldInd":3,"x":13,"y":7,"properties":{"sprite":"sprMwallRune","animation":"stretched"},"spawned":5,"expires":5}})",
        R"({"event":"create","entity":{"type":3,"entityId":2203,"worldInd":3,"x":14,"y":7,"properties":{"sprite":"nothing","animation":"none"},"spawned":1e999,"expires":-1e999}})",
        R"({"event":"create","entity":{"type":3,"entityId":2204,"worldInd":3,"x":15,"y":7,"properties":7,"spawned":"soon","expires":null}})",
        R"({"event":"delete","entityId":2201})",
    };
    Write(folder, n++, true, {Peer_Deltas(spellsInWorld)}, true);
    // People and pickups: players, NPCs and drops as the dev server makes
    // them and in hostile forms, then the pickup and party answers.
    const std::vector<std::string> people = Join(Peer_PeopleMessages(1001), {Peer_PickupAndPartyAnswers(1001)});
    Write(folder, n++, true, people, true);
    Write(folder, n++, false, people, true);

    // The crowd. Each seed stays under the 64 KiB the fuzzing script lets
    // an input have. The item database: every tenth item boots that speed
    // its wearer, tags of every other kind, some not an array.
    std::string items = "[";
    for (int k = 0; k < 300; ++k) {
        items += (k ? "," : "") + std::string(R"({"id":)") + std::to_string(k);
        if (k % 10 == 0) items += R"(,"tags":[{"id":"boots","action":{"statusEffect":{"moveSpeed":)" + std::to_string(k % 3) + "}}}]";
        else if (k % 10 == 1) items += R"(,"tags":"boots")";
        else if (k % 10 == 2) items += R"(,"tags":{"action":1})";
        else if (k % 10 == 3) items += R"(,"tags":[{"action":{"statusEffect":"x"}},7,null])";
        items += "}";
    }
    items += "]";
    const std::string wornChar =
        R"({"Type":"ResChar","character":{"type":1,"entityId":1001,"worldInd":3,"x":10,"y":7,"moveSpeed":2,)"
        R"("equip":[{"id":20},{"id":299},{"id":300},{"id":-1},{"id":"20"},-4],"statusEffects":[{"moveSpeed":-1}]},)"
        R"("taskCollection":[],"dailyTasks":[],"forgeItems":[],"spells":[{"id":0}],"items":)" + items +
        R"(,"maxAtrDefense":100,"movementFactor":1,"formulaVariation":{},"timezone":0})";
    // 500 entities over three worlds, monsters mostly, some walking fast,
    // one with a position that is not finite.
    auto entity = [](int k) {
        const int type = k % 25 == 0 ? 1 : k % 25 == 1 ? 2 : k % 25 == 2 ? 4 : 5;
        std::string e = R"({"type":)" + std::to_string(type) + R"(,"entityId":)" + std::to_string(3000 + k) +
                        R"(,"worldInd":)" + std::to_string(3 + k % 3) + R"(,"x":)" + std::to_string(k % 40) + R"(,"y":)" +
                        std::to_string(k / 40);
        if (k % 7 == 0) e += R"(,"moveSpeed":9,"hopTime":2)";
        if (k == 499) e += R"(,"x":1e999)";
        return e + "}";
    };
    std::string crowd = R"({"Type":"World","entities":[)";
    for (int k = 0; k < 500; ++k) crowd += (k ? "," : "") + entity(k);
    crowd += "]}";
    std::vector<std::string> walk, churn;
    for (int k = 0; k < 500; ++k) {
        walk.push_back(R"({"event":"move","entityId":)" + std::to_string(3000 + (k * 7) % 500) + R"(,"x":)" +
                       (k % 2 ? "1" : "-1") + R"(,"y":)" + std::to_string(k % 3 - 1) + R"(,"face":)" + std::to_string(k % 9) + "}");
        churn.push_back(k % 2 ? R"({"event":"delete","entityId":)" + std::to_string(3000 + k) + "}"
                              : R"({"event":"create","entity":)" + entity(k) + "}");
    }
    Write(folder, n++, true, {wornChar, crowd}, true);
    Write(folder, n++, true, {crowd, Peer_Deltas(walk)}, true);
    Write(folder, n++, true, {Peer_Deltas(churn), Peer_Deltas(walk)}, true);
    return 0;
}
