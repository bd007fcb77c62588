// Seeds for fuzz_npc_window: for each NPC of the windows' name table (and
// a trader, a name the table does not hold, a name of markup and one that
// is an array) the records its window reads as the dev server sends them,
// then presses over the window's buttons; the same with hostile records
// (wrong types, short arrays, huge numbers, markup in names, a hundred
// tasks, six hundred stacks); and the server's update messages between
// presses. Input layout: see fuzz_npc_window.cpp.
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The names of the target's list (fuzz_npc_window.cpp), by index: 0-38 the
// windows' name table, 39 "Trader", 40 "Harlun", 41 "depot", 42 a name of
// markup; 2 Adam, 3 Omar, 10 the Exchanger, 17 a protector, 22 Arny, 23
// the Depot, 26 the King, 27 the Oraculum, 28 Caronte, 29 the Death
// Servant, 30 a sailor, 35 a banker.
constexpr int kNameCount = 43;

std::string N(long v) { return std::to_string(v); }

std::string Items(int count)
{
    std::string out = "[";
    for (int k = 0; k < count; ++k) {
        if (k) out += ",";
        if (k >= 70 && k <= 81)
            out += R"({"id":)" + N(k) + R"(,"name":"Trade Good )" + N(k) + R"(","sprite":87,"tags":[{"id":"melee","npc":)" +
                   (k == 71 ? std::string(R"("Harlun, Trader")") : std::string(R"("Trader")")) + R"(,"val":)" + N(k - 68) +
                   R"(,"level":1},{"id":"value","npc":"Trader","val":)" + N(10 * (k - 69)) + "}]}";
        else
            out += R"({"id":)" + N(k) + R"(,"name":"Item )" + N(k) + R"(","sprite":87,"tags":[{"id":"misc","val":0}]})";
    }
    return out + "]";
}

std::string Stacks(int count, int firstId)
{
    std::string out = "[";
    for (int k = 0; k < count; ++k)
        out += (k ? "," : "") + std::string(R"({"id":)") + N(firstId + k % 40) + R"(,"amt":)" + N(1 + k % 7) +
               R"(,"rarity":)" + N(k % 6 - 1) + "}";
    return out + "]";
}

std::string Tasks(int count)
{
    std::string out = "[";
    const char* monsters[] = {"Rat", "Bug", "Snake", "Wolf", "Spider", "Orc"};
    for (int k = 0; k < count; ++k)
        out += (k ? "," : "") + std::string(R"({"idTask":)") + N(3 + k) + R"(,"type":)" + N(1 + k % 3) +
               R"(,"levelReq":)" + N(1 + (k * 7) % 60) + R"(,"monster":{"name":[")" + monsters[k % 6] +
               R"("]},"reward":{"exp":)" + N(15 + k) + R"(,"gold":)" + N(3 + k % 9) + "}}";
    return out + "]";
}

std::string Forge(int count)
{
    std::string out = "[";
    for (int k = 0; k < count; ++k)
        out += (k ? "," : "") + std::string(R"({"id":)") + N(70 + k % 12) + R"(,"reqItems":[{"id":)" + N(111 + k % 3) +
               R"(},{"id":)" + N(111 + (k + 1) % 3) + "}]}";
    return out + "]";
}

const std::string kDaily =
    R"([{"type":"Easy","taskList":{"3":"Rat","7":"Spider","11":"Skeleton"}},)"
    R"({"type":"Medium","taskList":{"3":"Rat","7":"Spider"}},{"type":"Difficult","taskList":{"11":"Skeleton"}}])";
const std::string kDailyState =
    R"({"0":{"type":"Easy","toKill":-1,"killed":0},"1":{"type":"Medium","toKill":7,"killed":120},)"
    R"("2":{"type":"Difficult","toKill":-1,"killed":0}})";

// The records of a healthy character: carried stacks, a depot, a balance,
// level 20 with premium running and the promotion not bought, three of
// five blessings, a quest and a mark, the rat task running.
std::string Records()
{
    return R"({"player":{"inv":)" + Stacks(12, 70) + R"(,"depot":)" + Stacks(40, 70) +
           R"(,"bank":{"deposited":1500},"level":20,"premium":{"expires":9000000000000000},)"
           R"("promotions":{"Advanced":{"bought":false}},"bless":[{"bought":true},{"bought":true},{"bought":true},)"
           R"({"bought":false},{"bought":false}],"quests":[{"id":28,"opened":true}],"accessTeleport":[10],)"
           R"("currentTask":3,"taskKills":1,"taskPoints":5,"dailyTasks":)" + kDailyState +
           R"(},"global":{"items":)" + Items(120) + R"(,"tasksLists":)" + Tasks(12) + R"(,"dailyTasks":)" + kDaily +
           R"(,"forgeItems":)" + Forge(6) + "}}";
}

// The same records broken in every way the windows must bear.
std::vector<std::string> Hostile()
{
    return {
        R"({"player":{"inv":5,"depot":{"a":1},"bank":[],"level":"20","premium":{"expires":"soon"},)"
        R"("promotions":3,"bless":[1,2],"quests":"x","accessTeleport":{},"currentTask":"3","taskKills":"NaN",)"
        R"("taskPoints":null,"dailyTasks":[]},"global":{"items":{},"tasksLists":7,"dailyTasks":"x","forgeItems":[1,[2]]}})",
        R"({"player":{"inv":[{"id":-1,"amt":"9e99","rarity":"x"},{"id":1e300},{"amt":3},[],"s"],)"
        R"("depot":[{"id":99999,"amt":1}],"bank":{"deposited":"1e9"},"level":1000000000,)"
        R"("premium":{"expires":9223372036854775808},"promotions":{"Advanced":[]},"bless":[{},{},{},{},{},{}],)"
        R"("quests":[{"id":"28"},{"id":28},{"id":30,"opened":true}],"accessTeleport":[10,"10",null],)"
        R"("currentTask":99,"taskKills":-5,"taskPoints":1e308},"gui":{"itemSelected":{"id":70},)"
        R"("actionDecided":"buy","forgeItemSelected":{"id":70,"rarity":7},"optionDailySelected":"Forge",)"
        R"("citySelected":"[c_red]Nowhere","taskSelected":{"idTask":3}},"global":{"items":[{"id":0,"tags":[]},)"
        R"({"id":1,"tags":[{"npc":["Trader"],"val":"1"},{"npc":"Trader","val":-1}]},)"
        R"({"id":2,"name":"[c_red]Bad","tags":[{"npc":"Trader","val":1e308},{"npc":"Trader","val":1e308}]}],)"
        R"("tasksLists":[{"idTask":3,"type":1,"levelReq":1,"monster":{"name":["[c_red]Rat"]},)"
        R"("reward":{"exp":"15","gold":null}},{"idTask":4,"monster":{"name":[]}},{"idTask":5,"monster":"Wolf"},7],)"
        R"("dailyTasks":[{"type":"[c_red]Easy","taskList":{"3":"[c_red]Rat"}},{"taskList":5},3],)"
        R"("forgeItems":[{"id":70,"reqItems":"x"},{"id":"70","reqItems":[{"id":1e300}]}]}})",
        R"({"player":{"inv":)" + Stacks(600, 0) + R"(,"depot":)" + Stacks(100, 0) +
            R"(,"level":150,"quests":[],"accessTeleport":[1,2,3,10]},"global":{"items":)" + Items(130) +
            R"(,"tasksLists":)" + Tasks(100) + R"(,"forgeItems":)" + Forge(60) + "}}",
    };
}

// The server's updates of the records, as events of a Deltas message.
std::vector<std::string> Updates()
{
    const std::string d = R"({"Type":"Deltas","deltas":[)";
    return {
        d + R"({"event":"updateInv","entityId":1001,"inv":[{"id":70,"amt":10}],"equip":[]}]})",
        d + R"({"event":"updateBank","entityId":1001,"bank":{"deposited":1400}}]})",
        d + R"({"event":"updateDepot","entityId":1001,"inv":[],"depot":[{"id":71,"amt":2,"rarity":4}]}]})",
        d + R"({"event":"updateBless","entityId":1001,"bless":[{"bought":true}],"gold":{"deposited":3}}]})",
        d + R"({"event":"promotionUpdate","entityId":1001,"attackSpeed":1.2,"promotion":{"Advanced":{"bought":true}}}]})",
        d + R"({"event":"updateTask","entityId":1001,"currentTask":7,"taskKills":0}]})",
        d + R"({"event":"taskKill","entityId":1001,"task":"x"}]})",
        d + R"({"event":"updateTaskPoints","entityId":1001,"tPoints":-1}]})",
        d + R"({"event":"updateDailyTasks","entityId":1001,"dailyTasks":)" + kDailyState + "}]}",
        d + R"({"event":"premium","entityId":1001,"premium":0},{"event":"updateVocation","entityId":1001,"vocation":16}]})",
        R"({"Type":"notifyClient","message":"[c_red]Not enough coins."})",
        d + R"({"event":"delete","entityId":3001}]})",
    };
}

void Write(const std::string& folder, int n, const std::string& bytes)
{
    const std::string path = folder + "/seed" + std::to_string(n);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// A segment: pointer (GUI units), flags, JSON.
std::string Segment(int x, int y, int flags, const std::string& json = "")
{
    std::string s;
    s += char((x / 2) & 0xFF);
    s += char((y / 2) & 0xFF);
    s += char(flags);
    return "\xff" + s + json;
}

// Presses over the window's area: the rows and columns its buttons use.
std::string Presses(int dy, int dx, int flags)
{
    std::string out;
    for (int y = 10; y < 340; y += dy)
        for (int x = 100; x < 400; x += dx) out += Segment(x, y, flags);
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return 1;
    const std::string folder = argv[1];
    const std::string records = Records();
    int n = 0;
    for (int k = 0; k < kNameCount; ++k) {
        // Healthy records, then presses left across the window, the
        // prompts answered in turn.
        Write(folder, n++, std::string(1, char(k)) + Segment(0, 0, 0, records) + Presses(56, 100, 1 | (k % 8) << 3));
    }
    // Hostile records under each window family, with presses.
    const int families[] = {2, 3, 17, 22, 23, 26, 27, 28, 29, 30, 35, 39, 10};
    const std::vector<std::string> hostile = Hostile();
    for (size_t h = 0; h < hostile.size(); ++h)
        for (int k : families) Write(folder, n++, std::string(1, char(k)) + Segment(0, 0, 0, hostile[h]) + Presses(96, 150, 1));
    // Updates between presses, under the trader, the banker, the depot,
    // Omar and Arny; the last one deletes the NPC.
    for (int k : {39, 35, 23, 3, 22}) {
        std::string bytes(1, char(k));
        bytes += Segment(0, 0, 0, records);
        int i = 0;
        for (const std::string& u : Updates()) bytes += Segment(110 + 20 * i, 40 + 22 * i, 1 | (i % 8) << 3, u), ++i;
        Write(folder, n++, bytes);
    }
    // Names the first byte does not pick: an array, a number, markup, a
    // close by the right button, a vanished NPC.
    Write(folder, n++, std::string(1, char(200)) + R"(["Trader"])" + Segment(0, 0, 0, records) + Segment(200, 200, 1));
    Write(folder, n++, std::string(1, char(200)) + "12" + Segment(0, 0, 0, records) + Segment(200, 200, 1));
    Write(folder, n++, std::string(1, char(200)) + R"("[c_red]Depot")" + Segment(0, 0, 0, records) + Segment(200, 200, 2));
    Write(folder, n++, std::string(1, char(35)) + Segment(0, 0, 0, records) + Segment(100, 120, 1 | 4) + Segment(100, 161, 1));
    return 0;
}
