#include "kit/console/renderer.h"

void RenderInto(CellModel& model, RendererState&, std::string_view text) { model.WriteText(text); }
void RenderLocal(std::string_view text) { RenderInto(LocalScreen, Renderer, text); }
void RenderChar(std::uint8_t ch) { LocalScreen.WriteChar(ch); }
std::int32_t TakeParam(ShortString& params) {
  params.Clear();
  return 0;
}
