/*
 * Loads and saves the stream path and transport options as XML attributes; loading changes only
 * the fields whose attribute was found.
 */
#include "rtsp/connection_info.h"

#include "xml/element.h"

namespace movra {

bool RTSPConnectionInfo::Load(const TiXmlElement* element) {
  const char* path = TextAttribute(element, "StreamPath");
  const auto tcp = IntAttribute(element, "UseTCP"), order = IntAttribute(element, "ChannelOrder"),
             rtcp = IntAttribute(element, "UseRTCP");
  if (path) streamPath = path;
  // Only 1 means true: a 2 turns the option off. The byte order likewise falls back to BigEndian.
  if (tcp) useTCP = *tcp == 1;
  if (order) channelOrder = *order == 1 ? ChannelOrder::LittleEndian : ChannelOrder::BigEndian;
  if (rtcp) useRTCP = *rtcp == 1;
  // One attribute is enough; after false, every field is as before.
  return path || tcp || order || rtcp;
}

void RTSPConnectionInfo::Save(TiXmlElement* element) const {
  if (!element) return;
  SetAttributes(*element, {{"StreamPath", streamPath},
                           {"UseTCP", useTCP},
                           {"ChannelOrder", channelOrder == ChannelOrder::LittleEndian},
                           {"UseRTCP", useRTCP}});
}

}  // namespace movra
