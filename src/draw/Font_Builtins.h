// Registrars of the text and font builtins: the text group joins the
// drawing builtins ("Graphic.."), the font resource group the resource
// builtins ("Resource..").
#pragma once

// Also installs the text library's one-call text drawer
// (Compiled_DrawTextRun).
void Font_RegisterTextBuiltins();
void Font_RegisterResourceBuiltins();
