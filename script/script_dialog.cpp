// loadScriptDialog: the "Load script" box, its file picker and name field.
#include <string>

#include "ground/session.h"
#include "platform/pc/text_page.h"
#include "script/script.h"
#include "ui/field_editor.h"
#include "ui/frames.h"
#include "ui/menus.h"
#include "ui/screen.h"
#include "ui/status_line.h"

void loadScriptDialog() {
  if (scriptRunning) {
    messageBox("Script is Active", "Must cancel it first");
    return;
  }
  const int row = platform::cursorRow(), column = platform::cursorColumn();
  saveOrRestoreScreen(screenSaveBuffer, true);

  drawFrame(makeAttr(3, 0), 14, 11, 67, 13, frameSingle);
  std::string tab(1, '\xB4');
  tab.append(13, ' ');
  tab += '\xC3';
  writeCharsAt(tab, 11, 15);
  writeAt("Load script", 11, 17, makeAttr(11, 0));
  std::string prompt = "SCRIPT\\        .SCR";
  prompt.append(31, ' ');
  writeAt(prompt, 12, 15, makeAttr(15, 0));

  // A script picked from the list is taken at once; with none picked (the
  // new-file entry, Esc, no scripts yet) the name is typed, and only Enter
  // takes it.
  PString<25> name;
  pickFile(name, 14, 14, "SCRIPT\\*.scr", "");
  bool taken = !name.empty();
  if (!taken) {
    PString<255> typed;
    setFieldOptions(1, 0, 0, 1, 0, 1, 0);
    int cursor = 0;
    taken = editField(makeAttr(15, 0), 22, 12, typed, 8, 8, cursor) == fieldEnter;
    name = typed.view();
  }
  if (taken) scriptCount = loadScript(name);

  saveOrRestoreScreen(screenSaveBuffer, false);
  platform::setCursorPosition(row, column);
  refreshStatusLine();
}
