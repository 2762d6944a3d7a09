/*
 * Looks up pop-up texts and implements a pop-up stack that only records. Each request is added to
 * a call history that keeps growing until Clear, while the stack holds just the layers still open.
 * Closing removes a layer but leaves its history entry, so callers can check both what was shown
 * and what is open now.
 */
#include "online/pop_up_sink.h"

#include "data/template_manager.h"
#include "engine/log.h"

std::string PopUpText(int index, std::string_view arg) {
  std::string text = TemplateManager::instance().GetText(index);
  // The search resumes behind the inserted text, so an argument that itself contains "{0}" cannot
  // loop forever. With "Hi {0}!" and "Bo", the match at 3 gives "Hi Bo!" and the search goes on
  // from 5.
  for (size_t at = text.find("{0}"); at != std::string::npos; at = text.find("{0}", at + arg.size())) {
    text.replace(at, 3, arg);
  }
  return text;
}

void RecordingPopUpSink::ShowPopUp(PopUpMessage message) {
  // Texts may carry other players' names: the log gets the index only.
  engine::LogInfo("[PopUp] type {} text {}", static_cast<int>(message.type), message.textIndex);
  Call call;
  call.type = message.type;
  call.textIndex = message.textIndex;
  // Copied, because the message itself is moved into the stack below. Its onOk goes only there,
  // not into the history.
  call.text = message.text;
  call.okLabelIndex = message.okLabelIndex;
  m_calls.push_back(std::move(call));
  m_stack.push_back({Kind::message, std::move(message), CloudPopType::none});
}

void RecordingPopUpSink::ShowNotice(int textIndex, std::string notice, std::string button) {
  engine::LogInfo("[PopUp] notice text {}", textIndex);
  Call call;
  call.kind = Kind::notice;
  call.textIndex = textIndex;
  call.text = notice;
  call.button = std::move(button);
  m_calls.push_back(std::move(call));
  PopUpMessage shown;
  shown.textIndex = textIndex;
  shown.text = std::move(notice);
  m_stack.push_back({Kind::notice, std::move(shown), CloudPopType::none});
}

void RecordingPopUpSink::ShowCloudDataPop(CloudPopType type) {
  Call call;
  call.kind = Kind::cloud;
  call.cloud = type;
  m_calls.push_back(std::move(call));
  m_stack.push_back({Kind::cloud, {}, type});
}

void RecordingPopUpSink::ShowWaitPop(bool isShow) {
  Call call;
  call.kind = Kind::wait;
  call.show = isShow;
  m_calls.push_back(std::move(call));
  m_waitShown = isShow;
}

void RecordingPopUpSink::ClosePopUpEvent() {
  Call call;
  call.kind = Kind::close;
  // The close is recorded even when the stack is empty and nothing is removed.
  m_calls.push_back(std::move(call));
  if (!m_stack.empty()) m_stack.pop_back();
}

bool RecordingPopUpSink::CloseCloudPop(CloudPopType type) {
  // Counts down from the top layer. The test comes before the decrement, so the unsigned index
  // ends at 0 without wrapping: two layers are visited as 1, then 0.
  for (size_t i = m_stack.size(); i-- > 0;) {
    if (m_stack[i].kind == Kind::cloud && m_stack[i].cloud == type) {
      Call call;
      call.kind = Kind::close;
      call.cloud = type;
      m_calls.push_back(std::move(call));
      m_stack.erase(m_stack.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
  }
  return false;
}

bool RecordingPopUpSink::PressOk() {
  if (m_stack.empty() || m_stack.back().kind != Kind::message) return false;
  // Taken out before the close destroys the layer that owns it. Running it after the close means a
  // pop-up it opens lands on top and is not the one removed.
  std::function<void()> action = std::move(m_stack.back().message.onOk);
  ClosePopUpEvent();
  if (action) action();
  return true;
}

std::vector<int> RecordingPopUpSink::shownTexts() const {
  std::vector<int> out;
  for (const Call& c : m_calls) {
    if (c.kind == Kind::message || c.kind == Kind::notice) out.push_back(c.textIndex);
  }
  return out;
}

// The pointer refers into the history, so it is good only until the next recorded call or Clear.
const RecordingPopUpSink::Call* RecordingPopUpSink::lastShown() const {
  for (auto it = m_calls.rbegin(); it != m_calls.rend(); ++it) {
    if (it->kind == Kind::message || it->kind == Kind::notice) return &*it;
  }
  return nullptr;
}

// The life token is left alone, so handles to this sink stay valid.
void RecordingPopUpSink::Clear() {
  m_calls.clear();
  m_stack.clear();
  m_waitShown = false;
}
