// Registrars of the text and font builtins: the text group joins the
// drawing builtins ("Graphic.."), the font resource group the resource
// builtins ("Resource..").
#pragma once

void Font_RegisterTextBuiltins();
void Font_RegisterResourceBuiltins();
