// CSkinTheme, what a window asks of its look when it is built (font, colours,
// distances) and for its background texture, and the default theme every window
// falls back to: the plain look that needs no skin file.
#pragma once

namespace ql {

class CFrameInterface;
class CJWindow;

class CSkinTheme {
 public:
  virtual ~CSkinTheme() = default;
  // Gives a newly built window the theme's font, colours and distances; the
  // source is the window the theme was inherited from (may be null).
  virtual void ApplyTo(CJWindow* window, CJWindow* themeSource) = 0;
  // The frame that tiles the window's background; null: the toolkit's own.
  virtual CFrameInterface* GetBackgroundTexture(CJWindow* window);
};

// The default look: a window takes its theme source's font and keeps the
// toolkit's colours and distances; no background texture of its own.
class CJWindowClassicTheme : public CSkinTheme {
 public:
  void ApplyTo(CJWindow* window, CJWindow* themeSource) override;
};

// The process-wide default theme, built on first use, never null.
CSkinTheme* GetDefaultTheme();

}  // namespace ql
