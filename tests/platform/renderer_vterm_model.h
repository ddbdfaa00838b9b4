#pragma once
// A model host terminal for the renderer's tests: libvterm fed with what the
// renderer writes, read back cell by cell, with the cursor's place, shape
// and visibility and the bells it rang.
#include <vterm.h>

#include <string>

struct VtermModel {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  bool cursorVisible = true;
  bool cursorBlink = false;
  int cursorShape = 0;
  bool altScreen = false;
  int bells = 0;

  VtermModel(int columns = 80, int rows = 25) {
    vt = vterm_new(rows, columns);
    vterm_set_utf8(vt, 1);
    screen = vterm_obtain_screen(vt);
    static const VTermScreenCallbacks callbacks = [] {
      VTermScreenCallbacks c{};
      c.settermprop = [](VTermProp prop, VTermValue* val, void* user) {
        auto* self = static_cast<VtermModel*>(user);
        if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible = val->boolean;
        if (prop == VTERM_PROP_CURSORBLINK) self->cursorBlink = val->boolean;
        if (prop == VTERM_PROP_CURSORSHAPE) self->cursorShape = val->number;
        if (prop == VTERM_PROP_ALTSCREEN) self->altScreen = val->boolean;
        return 1;
      };
      c.bell = [](void* user) {
        ++static_cast<VtermModel*>(user)->bells;
        return 1;
      };
      return c;
    }();
    vterm_screen_set_callbacks(screen, &callbacks, this);
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
  }
  ~VtermModel() { vterm_free(vt); }
  VtermModel(const VtermModel&) = delete;
  VtermModel& operator=(const VtermModel&) = delete;

  void feed(const std::string& bytes) { vterm_input_write(vt, bytes.data(), bytes.size()); }
  void resize(int columns, int rows) { vterm_set_size(vt, rows, columns); }

  VTermScreenCell cell(int row, int column) const {  // 0-based
    VTermScreenCell c{};
    vterm_screen_get_cell(screen, VTermPos{row, column}, &c);
    return c;
  }
  // The character shown, with an erased cell read as a space.
  char32_t glyph(int row, int column) const {
    const VTermScreenCell c = cell(row, column);
    return c.chars[0] == 0 ? U' ' : static_cast<char32_t>(c.chars[0]);
  }
  std::string rowText(int row, int columns = 80) const {  // ASCII only
    std::string text;
    for (int c = 0; c < columns; ++c) {
      const char32_t g = glyph(row, c);
      text.push_back(g < 0x80 ? static_cast<char>(g) : '?');
    }
    return text;
  }
  VTermPos cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &pos);
    return pos;
  }
};
