// The lore books (Book1 to Book5): one page each, on the dialogue panel.
// The book names are held to the depot's reach by the pass.
//
// function npc_book(p) { draw_sprite(893, 0, 95, 2); text(page[name], 98, 10); }
//
// A page is plain text: "<Drinks wine>" is written as it stands.
#include "npc/scr_menu/scr_menu_npc.h"

namespace {
// The page strings are used as reference template arguments of Book, which the language allows
// only for objects with static storage duration; a page moved into a function as a plain local
// would no longer compile there. constinit makes the compiler reject an initialiser that would
// have to run at start-up, so each page is complete before npcBooksFilled is computed.
constinit CompiledString s_book1{"The invasors I\nOnce upon a time, an army from Dragona came to \nthis desert.\nThey invaded this island for the last 100 years.\nAkenaton was called as the main helper...\nI couldn't believe how a generation so old could manage a\nbig society.\nRumours from population here mention about some Pharaohs.\nUnderstanding their numbers, 83, the numbers aren't a lie...\nShould I trust it?\nIf our army sent were 83...\nDid we really colonise them?\nMaybe our population were renegades from Dragona?\nIf so, it could have some relations with Petra from Jungla.\nAkenaton is comming, he left only me alive.\nHe wanted to give a prove to everyone:\nGod exists, it's on everywhere.\nYou can't see him, but you can feel him'.\nI'm getting crazy in this jail...\n"};
// The line breaks belong to the text itself, and nothing here wraps or measures a line. When
// editing a page, break the lines by hand and keep the row count within what the panel can show.
constinit CompiledString s_book2{"The invasors II\nIt's been 5 years since I entered in this jail.\nKeops sent soldiers to pick and create lava here.\nMy colleagues are now deads.\nIt's really hot. I don't know how long can I survive.\nPetra arrived to the jail and asked me how many of us.\nI told her only 83, 17 were exploring and 100 are defending\nDragona.\nSeems I lied, maybe, who not? I'm scared.\nMicerinos seems a good person, he brought me water.\nDo they really want to kill me?\nIf so, they are wasting resources on me.\nOtherwise, my colleagues will arrive soon too!.\nHope is something that I can't lost now! MUAHAHAH...\nMeanwhile, I'm listening footsteps from above.\n\n\nPetra came back again and asked me the same.\nThis time I replied 200.\nShe sent a soldier, he brought a crown and put it on me.\nThe 5 Pharaohs came to me, kicked me out from the jail.\nAm I the new Pharaoh?"};
// What ties a page to its window is the registration at the end, not the heading in the text: this
// page is headed IV and opens as Book3.
constinit CompiledString s_book3{"The invasors IV\nI noticed the following with Petra:\nNot everyone is a bad person, but who knows?\nNot everything visual means something.\nEven reading my diary you won't find my solution.\n\nI sent my soldiers back to Dragona.\nNow is the perfect time to decide what to do with Raamuzah.\nThis island is covered with some pretty treasures...\nSince I have now a rank in their society and they respect me,\nit should be enought to get Akenaton's attention.\nI could access the tomb finally!\nThe deepest creature is the solution!!\n<Drinks wine>\nMaybe I will send my spy to Jungla for further news.\nThe result should be a combination of 3 items.\nI remember Dallas mentioned that blood was usefull but\nWe gave it to him, its a bit suspicious he doesn't give \nus more jobs.\nIs He trying to access the tomb with blood?\nIf blood is the solution, the ancients coins should \nhave a sense... just because we entered here with them...\nor soul orbs like we did in Jungla.\nI noticed there are a place they call Oasis.\nMaybe accessing there, I could find some information."};
constinit CompiledString s_book4{"The Oasis I\nI sent some Akenaton's army to explore the Oasis.\nThey found another symbol. It's very weird.\nWe have now 2 symbols, still we can't reach Akenaton's\ntomb.\nWe have slain some Pharaohs who betrayed Petra and \nMicerinos.\nStill we haven't found anything.\nThis is a lie!The blood has no sense, ancient coins teleports \nus everywhere.\nMaybe we need many of them for the sacrifice.\nIf so, I will spent hours for nothing and Micerinos \nis suspecting.\nI'm getting too old for this job and my dream won't be\ncompleted.\nAgain they jailed me... They just let me discover a bit?\nThere are new dead bodies and bones...What did I do wrong?\n\nBefore I could sent my soldiers back, someone stole my \ncrown.\nI would pay for it back again, but I'm not in this jail anymore."};
constinit CompiledString s_book5{"Book 5"};

// One pair serves every book, so a change here moves all the pages together.
constexpr double kPageX = 98, kPageY = 10;

// The page is a compile-time parameter because a window function receives nothing but the pass,
// which leaves no argument for the text. Each Book<...> is therefore a separate function with the
// same signature, and its address can be registered like that of any other window.
template <const CompiledString& page>
void Book(NpcPass& pass)
{
    // The panel goes first because later drawing covers earlier drawing; the other way round it
    // would be painted over the text.
    Npc_Panel(pass);
    Npc_Text(pass, page, kPageX, kPageY);
}

// The constant exists for its initialiser, which registers the books during static initialisation.
// The && chain stops at the first SetWindow that returns false, and the books after it then stay
// unregistered. To add a book, define its string above and append one more link here.
const bool npcBooksFilled = scr_menu_npc_SetWindow(NpcWindow::Book1, &Book<s_book1>) &&
                    scr_menu_npc_SetWindow(NpcWindow::Book2, &Book<s_book2>) &&
                    scr_menu_npc_SetWindow(NpcWindow::Book3, &Book<s_book3>) &&
                    scr_menu_npc_SetWindow(NpcWindow::Book4, &Book<s_book4>) &&
                    scr_menu_npc_SetWindow(NpcWindow::Book5, &Book<s_book5>);
}  // namespace
