// The executors of the game's statement types. GuiStatement::Execute dispatches to these; each
// returns the statement to run next (null ends the run).
#pragma once

class GuiStatement;
class ScriptState;

// Text: messages, page breaks, closing the window.
ScriptState* ExecMessage(GuiStatement* st);    // MESSAGE (1)
ScriptState* ExecPageBreak(GuiStatement* st);  // page break (34)
ScriptState* ExecTof(GuiStatement* st);        // TOF (24)

// Pictures and screen changes.
ScriptState* ExecGrp(GuiStatement* st);  // GRP (2)
ScriptState* ExecChr(GuiStatement* st);  // CHR (3)
ScriptState* ExecChl(GuiStatement* st);  // CHL (4)
ScriptState* ExecFls(GuiStatement* st);  // FLS (35)

// Sound.
ScriptState* ExecWav(GuiStatement* st);  // WAV (8)
ScriptState* ExecVoi(GuiStatement* st);  // VOI and @ (14)
ScriptState* ExecS1a(GuiStatement* st);  // S1A (36)
ScriptState* ExecS1b(GuiStatement* st);  // S1B (37)
ScriptState* ExecS1m(GuiStatement* st);  // S1M (38)
ScriptState* ExecS2a(GuiStatement* st);  // S2A (39)
ScriptState* ExecS2b(GuiStatement* st);  // S2B (40)
ScriptState* ExecS2m(GuiStatement* st);  // S2M (41)

// Choices and the route select.
ScriptState* ExecSel(GuiStatement* st);  // SEL (10)
ScriptState* ExecSsl(GuiStatement* st);  // SSL (26)

// Endings and the scene replay.
ScriptState* ExecEnd(GuiStatement* st);  // END, END1, END2 (27, 28, 29)
ScriptState* ExecSfs(GuiStatement* st);  // SFS (21)
ScriptState* ExecSed(GuiStatement* st);  // SED (30)
