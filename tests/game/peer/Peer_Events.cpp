// The world events of progress, goods and social life (Peer_Events.h).
#include "game/peer/Peer_Events.h"

#include <json-c/json.h>

namespace {
// Builds the JSON a scripted server sends, by joining fixed raw strings with the ids and numbers
// passed in. Some functions give bare event objects, singly or as a list, which a caller puts into
// one message with Peer_Deltas; others give whole messages that already carry a "Type". Numbers go
// in as they are, and the text of a chat line goes through json-c here to be quoted and escaped.
// Nothing is kept between calls, so their order does not matter, but the people messages and the
// pickup answers share entity ids and belong together.
std::string Quoted(const std::string& text)
{
    // The length is passed along, so a zero byte inside the text does not cut it short.
    json_object* s = json_object_new_string_len(text.data(), int(text.size()));
    // The returned text belongs to s, so it is copied before s is released. json-c writes a slash
    // as \/ by default, which parses back to the same string.
    std::string out = json_object_to_json_string_ext(s, JSON_C_TO_STRING_PLAIN);
    json_object_put(s);
    return out;
}
}  // namespace

// One sample of each progress, goods and social event, nearly all about the entity id. The events
// coins, premium and showBroadcast name no entity, and partyDisband names just a party, whose id
// is the entity's own. Field shapes differ between events and must be kept: "bank" is a number in
// itemInvPickup but an object in updateBank, and the shown text sits under "msg", "message",
// "text" or "textual" depending on the event.
std::vector<std::string> Peer_ProgressEvents(int id, int world)
{
    const std::string e = std::to_string(id), w = std::to_string(world);
    const std::string who = R"("entityId":)" + e;
    // Holds no comma on either side; the pieces around it bring their own, so an event that ends
    // with it closes directly with a brace.
    const std::string inv = R"([{"id":3,"amt":5,"rarity":0}])";
    // Commas in this list separate the events. Neighbouring literals without one are joined by the
    // language, which is used to break long events over two lines, but a comma forgotten between
    // two events would silently merge them into one broken string. The experience totals fit the
    // losses: 5000 after levelUp, 4000 after levelDown with exploss 1000, 3900 after expLoss with
    // exploss 100; the gain of 120 is not counted in them.
    return {
        R"({"event":"levelUp",)" + who + R"(,"hp":90,"maxHp":90,"mp":40,"maxMp":40,"level":7,"experience":5000,)"
            R"("moveSpeed":3,"currentAttributePoints":2})",
        R"({"event":"experienceGain",)" + who + R"(,"experienceGain":120,"worldInd":)" + w + "}",
        R"({"event":"levelDown",)" + who + R"(,"hp":80,"maxHp":80,"mp":30,"maxMp":30,"level":6,"experience":4000,)"
            R"("moveSpeed":3,"currentAttributePoints":1,"attributePoints":4,"exploss":1000})",
        R"({"event":"expLoss",)" + who + R"(,"experience":3900,"currentAttributePoints":1,"attributePoints":4,"exploss":100})",
        R"({"event":"skillUp",)" + who + R"(,"skillName":"melee","skill":{"level":12,"tick":0}})",
        R"({"event":"skillUpdate",)" + who + R"(,"skills":{"melee":{"level":12,"tick":3},"magic":{"level":2,"tick":0}},"bonusSkills":{}})",
        R"({"event":"skillGain",)" + who + R"(,"skillName":"melee","tick":4})",
        R"({"event":"vocationSelected",)" + who + R"(,"vocation":2})",
        R"({"event":"updateVocationStarter",)" + who + R"(,"vocation":4})",
        R"({"event":"updateVocation",)" + who + R"(,"vocation":8})",
        R"({"event":"promotionUpdate",)" + who + R"(,"promotion":{"Advanced":{"bought":true}},"attackSpeed":900})",
        R"({"event":"updateAttributes",)" + who + R"(,"currentAttributePoints":1,"attributePoints":5,"maxHp":100,"maxMp":50,"hp":100,"mp":50})",
        R"({"event":"updateStats",)" + who + R"(,"spd":4,"currentAttributePoints":0})",
        R"({"event":"updateBonusExp",)" + who + R"(,"expBonus":1700000000000})",
        R"({"event":"updateBless",)" + who + R"(,"bless":[{"bought":true}],"gold":{"coins":10,"deposited":500}})",
        R"({"event":"updateVcoins",)" + who + R"(,"coins":25})",
        R"({"event":"coins","coins":30})",
        R"({"event":"premium","premium":1800000000000})",
        R"({"event":"updateAccess",)" + who + R"(,"accessTeleport":[{"id":1}],"inv":)" + inv + R"(,"msg":"You may travel now."})",
        R"({"event":"noEnoughtLevel",)" + who + R"(,"message":"You need level 20."})",
        R"({"event":"notPremium",)" + who + R"(,"message":"Premium only."})",
        R"({"event":"noItem",)" + who + R"(,"message":"You lack the key."})",
        R"({"event":"noAccess",)" + who + R"(,"message":"No entry."})",
        R"({"event":"itemInvReject",)" + who + R"(,"inv":)" + inv + "}",
        R"({"event":"itemInvPickup",)" + who + R"(,"inv":)" + inv + R"(,"bank":1500})",
        R"({"event":"updateInv",)" + who + R"(,"inv":)" + inv + R"(,"equip":[-4,-4,-4,-4,-4,-4,-4,-4,-4]})",
        R"({"event":"updateDepot",)" + who + R"(,"inv":)" + inv + R"(,"depot":[{"id":9,"amt":1,"rarity":0}]})",
        R"({"event":"updateBank",)" + who + R"(,"bank":{"coins":0,"deposited":700}})",
        R"({"event":"updateChest",)" + who + R"(,"inv":)" + inv + R"(,"msg":"You found a sword."})",
        R"({"event":"addOffert",)" + who + R"(,"offerts":[{"item":3,"amt":2,"price":10}],"inv":)" + inv + "}",
        R"({"event":"offertSuccess",)" + who + R"(,"invChar":)" + inv + R"(,"coinsChar":90})",
        R"({"event":"updateSelling",)" + who + R"(,"offertsSeller":[],"coinsSeller":120})",
        R"({"event":"updateSelling2",)" + who + R"(,"offertsSeller":[],"coinsSeller":130})",
        R"({"event":"storeProduct",)" + who + R"(,"inv":)" + inv + R"(,"msg":"Bought."})",
        R"({"event":"outfitBought",)" + who + R"(,"outfits":[{"name":"Citizen","available":true}],"msg":"New outfit."})",
        R"({"event":"errorOutfit",)" + who + R"(,"msg":"Not for sale."})",
        R"({"event":"errorShop",)" + who + "}",
        R"({"event":"updateDailyTasks",)" + who + R"(,"dailyTasks":{"day":1}})",
        R"({"event":"updateTaskPoints",)" + who + R"(,"tPoints":12})",
        R"({"event":"updateTask",)" + who + R"(,"currentTask":3,"taskKills":0})",
        R"({"event":"taskKill",)" + who + R"(,"task":25})",
        R"({"event":"cancelTask",)" + who + R"(,"currentTask":-1,"taskKills":0})",
        R"({"event":"updateQuests",)" + who + R"(,"quests":{"q1":2}})",
        R"({"event":"ranking",)" + who + R"(,"rankList":[[900,2,"Brenna"],[800,4,"Arvid"]]})",
        R"({"event":"guildUpdateList",)" + who + R"(,"guild":[["Ann",12,2,0,"Wardens",2]]})",
        R"({"event":"guildUpdate",)" + who + R"(,"guild":{"name":"Wardens"}})",
        R"({"event":"createGuild",)" + who + R"(,"guild":{"name":"Wardens"},"msg":"Guild created."})",
        R"({"event":"inviteGuild",)" + who + R"(,"guildInv":[{"name":"Wardens"}]})",
        R"({"event":"partyInvite",)" + who + R"(,"partyId":)" + e + "}",
        R"({"event":"partyReply",)" + who + R"(,"partyId":)" + e + "}",
        R"({"event":"partyLeave",)" + who + "}",
        R"({"event":"partyDisband","partyId":)" + e + "}",
        Peer_ChatLine(id, world, "[c_red]hello"),
        R"({"event":"showMessagesSpells",)" + who + R"(,"worldInd":)" + w + R"(,"textual":"exura"})",
        R"({"event":"showBroadcast","text":"Server restart in 5 minutes."})",
        R"({"event":"serverSave",)" + who + R"(,"text":"Saving the world."})",
        R"({"event":"notifyClient",)" + who + R"(,"msg":"Welcome back."})",
    };
}

// Events go in unchecked and in the order given, so each must already be a complete JSON object.
// An empty list gives a valid message with an empty "deltas" array.
std::string Peer_Deltas(const std::vector<std::string>& events)
{
    std::string out = R"({"Type":"Deltas","deltas":[)";
    // The comma goes before each event but the first, so two events a and b become a,b with none
    // left over at the end.
    for (size_t i = 0; i < events.size(); ++i) out += (i ? "," : "") + events[i];
    return out + "]}";
}

// The text may hold quotes, backslashes or line breaks, since Quoted escapes them and adds the
// surrounding quotes; that is why no quote is written around it here. Markup such as [c_red]
// passes through unchanged.
std::string Peer_ChatLine(int id, int world, const std::string& textual)
{
    return R"({"event":"showMessages","entityId":)" + std::to_string(id) + R"(,"worldInd":)" +
           std::to_string(world) + R"(,"textual":)" + Quoted(textual) + "}";
}

// Samples of events about an entity's body, fights and effects. damageEntity comes in five forms:
// plain, critical, with a subType, as a buff, and with damage 0. The DEBUG events, actionRadius
// and spawnEffect carry no entityId.
std::vector<std::string> Peer_BodyEvents(int id, int world, int target)
{
    const std::string e = std::to_string(id), w = std::to_string(world), t = std::to_string(target);
    const std::string who = R"("entityId":)" + e;
    // A target can be named in two ways, by entity id here or by tile below. Projectiles and
    // effects are sent once with each, so that both forms are covered; the projectile aimed at the
    // tile also leaves out hitSpr.
    const std::string at = R"("target":{"id":)" + t + "}";
    const std::string tile = R"("target":{"targetPos":{"x":4,"y":5,"worldInd":)" + w + "}}";
    return {
        R"({"event":"colour",)" + who + R"(,"feet_sprite_color":1,"legs_sprite_color":2,"body_sprite_color":3,)"
            R"("head_sprite_color":4})",
        R"({"event":"outfitSelect",)" + who + R"(,"outfit":2})",
        R"({"event":"DEBUG_pathEndpointAdd","x":3,"y":4})",
        R"({"event":"DEBUG_losCheck","points":[{"x":3,"y":4},{"x":6,"y":6}]})",
        R"({"event":"DEBUG_pathEndpointDelete","x":3,"y":4})",
        R"({"event":"pvpSet",)" + who + R"(,"enable":true})",
        R"({"event":"damageEntity",)" + who + R"(,"damage":7,"buff":false})",
        R"({"event":"damageEntity",)" + who + R"(,"damage":19,"buff":false,"critical":true})",
        R"({"event":"damageEntity",)" + who + R"(,"damage":12,"buff":false,"subType":0})",
        R"({"event":"damageEntity",)" + who + R"(,"damage":3,"buff":true})",
        R"({"event":"damageEntity",)" + who + R"(,"damage":0,"buff":false})",
        R"({"event":"updateName",)" + who + R"(,"name":"[c_red]x","canChangeName":false})",
        R"({"event":"pvpUpdate",)" + who + R"(,"pvp":{"enabled":true},"skull":{"white":1800000000000}})",
        R"({"event":"canChangeName",)" + who + R"(,"canChangeName":true})",
        R"({"event":"actionRadius",)" + tile + R"(,"spriteStr":"spr_fx_area","radius":1,"points":[{"x":0,"y":0},{"x":1,"y":0}]})",
        R"({"event":"spawnProjectile",)" + who + "," + at + R"(,"sprite":"spr_projectile","worldInd":)" + w +
            R"(,"speed":4,"hitSpr":"spr_fx_hit"})",
        R"({"event":"spawnProjectile",)" + who + "," + tile + R"(,"sprite":"spr_projectile","worldInd":)" + w +
            R"(,"speed":4})",
        R"({"event":"spawnEffect",)" + at + R"(,"sprite":"spr_fx_fire"})",
        R"({"event":"spawnEffect",)" + tile + R"(,"sprite":"spr_fx_hit"})",
        R"({"event":"charRecover",)" + who + R"(,"hp":50,"mp":20})",
        R"({"event":"statusEffects",)" + who + R"(,"statusEffects":[{"name":"haste","time":5}]})",
        R"({"event":"antilogoutUpdate",)" + who + R"(,"antilogoutTime":1800000000000})",
        R"({"event":"healEntity",)" + who + R"(,"heal":20})",
        R"({"event":"manaEntity",)" + who + R"(,"mpIncr":5})",
        R"({"event":"runeCreate",)" + who + "}",
        R"({"event":"playerExhaust",)" + who + "}",
        R"({"event":"banEntity",)" + who + R"(,"ban":{"timer":0,"reason":""}})",
        R"({"event":"attackMode",)" + who + R"(,"factor":2})",
        R"({"event":"fragsUpdate",)" + who + R"(,"frags":[1700000000000]})",
        R"({"event":"fireDirect",)" + who + R"(,"damage":4})",
    };
}

// Unlike the other events about an entity, this one nests the id inside "character", together with
// the place, hp and mp, so nothing at the top level tells whom it is about.
std::string Peer_PlayerDied(int id, int world)
{
    return R"({"event":"playerDied","character":{"type":1,"entityId":)" + std::to_string(id) + R"(,"worldInd":)" +
           std::to_string(world) + R"(,"x":5,"y":5,"hp":150,"mp":20}})";
}

// Gives the k-th event of a repeating fight, so a caller can count k up for a steady, reproducible
// mix. The target and world matter only to the projectile; the other events concern the entity id.
std::string Peer_FightEvent(int k, int id, int world, int target)
{
    const std::string who = R"("entityId":)" + std::to_string(id), w = std::to_string(world);
    // Ten kinds in turn: k 0, 10 and 20 all give the first move. A negative k with a remainder
    // other than 0 matches no case and gets the default move.
    switch (k % 10) {
    case 0: return R"({"event":"move",)" + who + R"(,"x":1})";
    case 1: return R"({"event":"damageEntity",)" + who + R"(,"damage":7,"buff":false})";
    case 2: return R"({"event":"damageEntity",)" + who + R"(,"damage":19,"buff":false,"critical":true})";
    // The subType changes from round to round: k 3 gives 3, k 13 gives 1, k 23 gives 5, and k 33
    // gives 3 again. A k that ends in 3 is odd, so its remainder by 6 is odd too and 0, 2 and 4 do
    // not come up.
    case 3: return R"({"event":"damageEntity",)" + who + R"(,"damage":12,"buff":false,"subType":)" +
                   std::to_string(k % 6) + "}";
    case 4: return R"({"event":"healEntity",)" + who + R"(,"heal":20})";
    case 5: return R"({"event":"damageEntity",)" + who + R"(,"damage":2,"buff":true})";
    case 6: return R"({"event":"manaEntity",)" + who + R"(,"mpIncr":3})";
    // The effect lands on the entity itself, not on the target.
    case 7: return R"({"event":"spawnEffect","target":{"id":)" + std::to_string(id) + R"(},"sprite":"spr_fx_hit"})";
    case 8: return R"({"event":"spawnProjectile",)" + who + R"(,"target":{"id":)" + std::to_string(target) +
                   R"(},"sprite":"spr_projectile","worldInd":)" + w + R"(,"speed":4})";
    default: return R"({"event":"move",)" + who + R"(,"x":-1})";
    }
}

// The answer to one attack as a single message, so the hit and the removal arrive together.
std::string Peer_AttackAnswer(int target, int damage, bool falls)
{
    const std::string who = R"("entityId":)" + std::to_string(target);
    std::vector<std::string> events{R"({"event":"damageEntity",)" + who + R"(,"damage":)" + std::to_string(damage) +
                                    R"(,"buff":false})"};
    // Added after the damage: events keep their order in the message, and a delete placed first
    // would leave the damage naming an entity already removed.
    if (falls) events.push_back(R"({"event":"delete",)" + who + "}");
    return Peer_Deltas(events);
}

// Two messages that fill world 3 with players, NPCs and items. The first is well formed; the
// second has entities of the same types with fields of the wrong type, null, missing or out of
// range. The id is used just as a party id: a number for Ann in the first message, then a string,
// an object's member and an array's element in the second.
std::vector<std::string> Peer_PeopleMessages(int id)
{
    const std::string e = std::to_string(id);
    // The second message is still JSON by its grammar; the oddness is in the values. 1e999 is
    // beyond the largest double, about 1.8e308, while 1e-320 is above zero but below the normal
    // range. The two messages use separate entity ids, 2301 to 2306 and 2311 to 2322, so neither
    // replaces the other's entities. A raw string ends at the first closing parenthesis followed
    // by a quote, which matters when these texts are edited.
    return {
        R"({"Type":"WorldEntities","entities":[)"
        R"({"type":1,"entityId":2301,"worldInd":3,"x":12,"y":5,"name":"Ann","hp":70,"maxHp":100,"partyId":)" + e +
            R"(},)"
            R"({"type":1,"entityId":2302,"worldInd":3,"x":14,"y":5,"name":"Harlun","hp":100,"maxHp":100},)"
            R"({"type":2,"entityId":2303,"worldInd":3,"x":16,"y":5,"name":"Depot","sprite":"sprNpcDepot"},)"
            R"({"type":2,"entityId":2304,"worldInd":3,"x":4,"y":5,"name":"Trader","sprite":"sprNpcTrader","hp":-1,"maxHp":-1},)"
            R"({"type":4,"entityId":2305,"worldInd":3,"x":11,"y":7,"itemId":0,"amount":150},)"
            R"({"type":4,"entityId":2306,"worldInd":3,"x":11,"y":7,"itemId":7,"amount":3}]})",
        R"({"Type":"WorldEntities","entities":[)"
        R"({"type":1,"entityId":2311,"worldInd":3,"x":12,"y":9,"name":17,"hp":1e999,"maxHp":0,"partyId":")" + e +
            R"("},)"
            R"({"type":1,"entityId":2312,"worldInd":3,"x":14,"y":9,"name":{"x":[1]},"hp":-1e999,"maxHp":-1e999,)"
            R"("partyId":{"id":)" + e + R"(}},)"
            R"({"type":1,"entityId":2313,"worldInd":3,"x":16,"y":9,"name":"[c_red]Harlun[/c]","hp":"9","maxHp":null,)"
            R"("partyId":[)" + e + R"(]},)"
            R"({"type":1,"entityId":2314,"worldInd":3,"x":4,"y":9,"name":null,"hp":5,"maxHp":1e-320,"partyId":null},)"
            R"({"type":2,"entityId":2315,"worldInd":3,"x":6,"y":5,"name":["Harlun"],"sprite":"../../etc/passwd",)"
            R"("hp":1e999,"maxHp":1e999},)"
            R"({"type":2,"entityId":2316,"worldInd":3,"x":8,"y":5,"name":"\u0000\ud800","sprite":12,"hp":{},"maxHp":[]},)"
            R"({"type":2,"entityId":2317,"worldInd":3,"x":2,"y":5,"name":"Depot","sprite":null},)"
            R"({"type":4,"entityId":2318,"worldInd":3,"x":14,"y":7,"itemId":-5,"amount":1e308},)"
            R"({"type":4,"entityId":2319,"worldInd":3,"x":16,"y":7,"itemId":1e9,"amount":"[spr_logo]x"},)"
            R"({"type":4,"entityId":2320,"worldInd":3,"x":6,"y":7,"itemId":"7","amount":{"n":1}},)"
            R"({"type":4,"entityId":2321,"worldInd":3,"x":4,"y":7,"itemId":null,"amount":-1e999},)"
            R"({"type":4,"entityId":2322,"worldInd":3,"x":2,"y":7,"amount":[1,2,3]}]})",
    };
}

// Answers meant to follow Peer_PeopleMessages with the same id, since the party and the items
// named here come from its first message.
std::string Peer_PickupAndPartyAnswers(int id)
{
    const std::string e = std::to_string(id);
    // The first pickup matches the two items lying at x 11, y 7: itemId 7 with amount 3 becomes
    // the inventory entry, and the amount 150 becomes the bank. Two pickups with unusable fields
    // follow, and the deletes of 2305 and 2306 at the end take those items away. Between them, Ann
    // leaves the party, then a leave and a disband carry the id in the wrong type, before the same
    // two events come with it as a plain number.
    return Peer_Deltas({
        R"({"event":"itemInvPickup","entityId":)" + e + R"(,"inv":[{"id":7,"amt":3,"rarity":0}],"bank":150})",
        R"({"event":"itemInvPickup","entityId":)" + e + R"(,"inv":"all","bank":"lots"})",
        R"({"event":"itemInvPickup","entityId":)" + e + R"(,"inv":[null,7,{"id":{}}],"bank":1e999})",
        R"({"event":"partyLeave","entityId":2301})",
        R"({"event":"partyLeave","entityId":")" + e + R"("})",
        R"({"event":"partyDisband","partyId":{"id":)" + e + "}}",
        R"({"event":"partyDisband","partyId":)" + e + "}",
        R"({"event":"partyLeave","entityId":)" + e + "}",
        R"({"event":"delete","entityId":2305})",
        R"({"event":"delete","entityId":2306})",
    });
}
