/*
 * Builds the rich text of the how-to and About boxes and shows each in a message box. The text
 * functions only return strings; show_howto and show_about hand them to a box on the stack and
 * block in exec() until it is closed. A topic's texts go through html_escape before markup is put
 * around them, while the program's own constants are joined in as they are.
 */
#include "app/ui/shell/help_boxes.h"

#include <QLabel>
#include <QMessageBox>

#include "app/core/helpers.h"
#include "app/core/identity.h"
#include "app/core/release_check.h"
#include "app/ui/widgets/layout_helpers.h"
#include "capture/text_rules.h"

namespace pivotta {

namespace {

// A web address as a link that shows the address without its scheme.
std::string bare_link(std::string_view url) {
  std::string_view shown = url;
  // With a five-letter scheme, "://" is found at 5 and the first 8 characters are dropped; without
  // "://" the address is shown whole. The link target keeps the full address either way.
  if (const std::size_t scheme = shown.find("://"); scheme != std::string_view::npos) shown.remove_prefix(scheme + 3);
  return "<a href='" + html_escape(url) + "'>" + html_escape(shown) + "</a>";
}

}  // namespace

// Plain text for a title bar, so the title is not escaped here as it is in howto_html.
std::string howto_title(const HowtoTopic& topic) { return "How do I... " + capture::text::ascii_lower(topic.title); }

std::string howto_html(const HowtoTopic& topic) {
  std::string items;
  // The steps keep their order in the topic, and the ordered list numbers them when drawn; no
  // number is stored in the text.
  for (const std::string_view step : topic.steps) {
    items += "<li style='margin-bottom:6px'>" + html_escape(step) + "</li>";
  }
  std::string more;
  // Without a link, `more` stays empty and the closing line follows the list directly.
  if (topic.link) {
    more = "<p><a style='color:#5B9BD5' href='" + html_escape(topic.link->url) + "'>" +
           html_escape(topic.link->text) + "</a></p>";
  }
  return "<b>" + html_escape(topic.title) + "</b><ol style='margin-left:-20px'>" + items + "</ol>" + more +
         "<span style='color:#9AA4A6'>" + std::string(HOWTO_CLOSING) + "</span>";
}

std::string about_title() { return "About " + std::string(TOOL_NAME); }

// The constants are not escaped, so an ampersand or angle bracket in one of them is read as
// markup.
std::string about_html() {
  const std::string name(TOOL_NAME);
  return std::string(LINK_STYLE) + "<b>" + name + "</b> v" + std::string(VERSION) +
         "<br><br>Motion-controlled image capture for daderuvid ZudaREZ and ZuvovaZUV: turntable and multi-ring "
         "capture, keyframed moves with ease in and out, timelapse and stop motion, and HDR panoramas -- with "
         "every photo recorded at the position it was actually taken. Works with any camera brand."
         "<br><br><b>Who makes it</b><br>" +
         std::string(COMPANY) +
         " makes small, focused tools for photographers who would rather have their gear do the repetitive "
         "work. " +
         name + " began as a way to shoot turntable spins without touching the turntable.<br>" +
         std::string(COMPANY) + " &nbsp;&middot;&nbsp; " + bare_link(PAGE_URL) +
         " &nbsp;&middot;&nbsp; more tools: " + bare_link(TOOLS_URL) + "<br><br>&copy; 2025 " +
         std::string(COMPANY) + ". Released under the " +
         "<a href='https://opensource.org/license/mit'>MIT License</a>." +
         "<br><br>This tool is not made or endorsed by daderuvid, but is an example of what's possible with the "
         "daderuvid SDK."
         "<br><br><span style='color:#AAAAAA'>daderuvid, ZudaREZ and ZuvovaZUV are trademarks of their owner. "
         "Camera control over USB is provided by digiCamControl.</span>";
}

void mouse_links(QLabel* label) {
  label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  label->setOpenExternalLinks(true);
  // Set last, because QLabel picks a focus policy of its own when its interaction flags are set.
  label->setFocusPolicy(Qt::NoFocus);
}

void show_howto(QWidget* parent, const HowtoTopic& topic) {
  QMessageBox box(parent);
  box.setWindowTitle(QString::fromStdString(howto_title(topic)));
  box.setTextFormat(Qt::RichText);
  box.setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  box.setText(QString::fromStdString(howto_html(topic)));
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
}

void show_about(QWidget* parent) {
  QMessageBox box(parent);
  box.setWindowTitle(QString::fromStdString(about_title()));
  box.setTextFormat(Qt::RichText);
  box.setText(QString::fromStdString(about_html()));
  // Qt's own object name for the text label inside a message box. If no such label is found, the
  // box still opens, at its default width.
  if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
    label->setWordWrap(true);
    label->setFixedWidth(560);
    mouse_links(label);
  }
  // Its one OK button, made now so the polish reaches it.
  box.setStandardButtons(QMessageBox::Ok);
  polish_buttons(&box);
  box.exec();
}

}  // namespace pivotta
