/*
 * Takes the user from a web address to a saved source rule. Fetch, a settled hint and a result
 * whose hint has gone stale start a run through StartWork, which works on a thread and comes back
 * through the gate to OnWorkDone. There the page and its candidates become the dialog's state, and
 * ShowLists, ShowPreview and UpdateSaveButton redraw from it. generation_ decides whether a result
 * still counts, so code that cancels or replaces a run must step it. Rows on screen have a meaning
 * only through shown_, which must be rebuilt whenever found_ changes.
 */
#include "app/add_source_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <thread>
#include <utility>

#include "app/controls.h"
#include "app/empty_reason.h"
#include "app/window_gate.h"
#include "harvest/source_toml.h"
#include "web/link_address.h"

namespace harvester {
namespace {

// Narrowing waits for a pause in typing rather than searching the page at every key.
constexpr int kHintSettleMs = 300;

// Turns control characters into spaces, so that text from a page or an error keeps to one line: a
// tab between two words becomes a blank.
QString Shown(QString shown) {
  for (QChar& c : shown) {
    if (c.category() == QChar::Other_Control) c = QLatin1Char(' ');
  }
  return shown;
}

QString Shown(const std::string& text) {
  return Shown(QString::fromStdString(text));
}

QPushButton* MakeButton(const QString& text, const char* name) {
  auto* button = new QPushButton(text);
  button->setObjectName(QString::fromUtf8(name));
  // Enter in a field does that field's job, never a button's.
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

}  // namespace

AddSourceDialog::AddSourceDialog(QWidget* parent, Hooks hooks)
    : QDialog(parent),
      hooks_(std::move(hooks)),
      gate_(WindowGate::Create(this)),
      address_(new QLineEdit),
      fetchButton_(MakeButton(QStringLiteral("获取"), "fetchButton")),
      cancelButton_(MakeButton(QStringLiteral("取消"), "cancelButton")),
      busy_(new QProgressBar),
      status_(MakeLabel(nullptr, "status", QString())),
      hint_(new QLineEdit),
      hintSettle_(new QTimer(this)),
      lists_(new QListWidget),
      preview_(new QTableWidget(0, 2)),
      name_(new QLineEdit),
      saveButton_(MakeButton(QStringLiteral("保存"), "saveButton")) {
  setObjectName(QStringLiteral("addSourceDialog"));
  setWindowTitle(QStringLiteral("添加来源"));
  resize(560, 520);

  address_->setObjectName(QStringLiteral("address"));
  address_->setPlaceholderText(QStringLiteral("列表页面的网址，例如 http://www.example.com/news/"));
  busy_->setRange(0, 0);  // a fetch cannot tell how far it has come
  busy_->setTextVisible(false);
  busy_->setAccessibleName(QStringLiteral("正在获取"));
  busy_->hide();
  status_->setWordWrap(true);
  hint_->setObjectName(QStringLiteral("hint"));
  hint_->setPlaceholderText(QStringLiteral("可不填：照抄页面上的一个活动标题"));
  hintSettle_->setSingleShot(true);
  hintSettle_->setInterval(kHintSettleMs);
  lists_->setObjectName(QStringLiteral("lists"));
  lists_->setAccessibleName(QStringLiteral("找到的列表"));
  preview_->setObjectName(QStringLiteral("preview"));
  preview_->setAccessibleName(QStringLiteral("列表的前几条"));
  preview_->setHorizontalHeaderLabels({QStringLiteral("标题"), QStringLiteral("日期")});
  preview_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  preview_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  preview_->verticalHeader()->hide();
  preview_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  preview_->setSelectionMode(QAbstractItemView::NoSelection);
  preview_->setFocusPolicy(Qt::NoFocus);
  // Room for the first three rows without a scroll bar.
  preview_->setFixedHeight(preview_->horizontalHeader()->sizeHint().height() +
                           3 * preview_->verticalHeader()->defaultSectionSize() +
                           2 * preview_->frameWidth());
  name_->setObjectName(QStringLiteral("name"));
  auto* close = MakeButton(QStringLiteral("关闭"), "closeButton");

  auto* grid = new QGridLayout(this);
  const auto label = [this](const char* text, QWidget* buddy) {
    QLabel* made = MakeLabel(this, "", QString::fromUtf8(text));
    made->setBuddy(buddy);
    return made;
  };
  grid->addWidget(label("网址：", address_), 0, 0);
  grid->addWidget(address_, 0, 1);
  grid->addWidget(fetchButton_, 0, 2);
  grid->addWidget(cancelButton_, 0, 3);
  grid->addWidget(busy_, 1, 1, 1, 3);
  grid->addWidget(status_, 2, 1, 1, 3);
  grid->addWidget(label("页面上看到的一个标题：", hint_), 3, 0);
  grid->addWidget(hint_, 3, 1, 1, 3);
  grid->addWidget(label("找到的列表：", lists_), 4, 0, Qt::AlignTop);
  grid->addWidget(lists_, 4, 1, 1, 3);
  grid->addWidget(preview_, 5, 1, 1, 3);
  grid->addWidget(label("名称：", name_), 6, 0);
  grid->addWidget(name_, 6, 1, 1, 3);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(saveButton_);
  buttons->addWidget(close);
  grid->addLayout(buttons, 7, 0, 1, 4);
  grid->setRowStretch(4, 1);

  connect(address_, &QLineEdit::returnPressed, this, &AddSourceDialog::Fetch);
  connect(fetchButton_, &QPushButton::clicked, this, &AddSourceDialog::Fetch);
  connect(cancelButton_, &QPushButton::clicked, this, &AddSourceDialog::CancelFetch);
  // Each change starts the single-shot timer afresh: with keys at 0, 200 and 350 ms it fires once,
  // at 650 ms.
  connect(hint_, &QLineEdit::textChanged, hintSettle_, qOverload<>(&QTimer::start));
  // Enter narrows at once, and stopping the timer keeps the same hint from being searched again.
  // During a run neither path starts another: OnWorkDone compares the hint when the run ends.
  connect(hint_, &QLineEdit::returnPressed, hintSettle_, [this] {
    hintSettle_->stop();
    if (page_ && !fetching_) StartWork(page_, hint_->text().trimmed().toStdString());
  });
  connect(hintSettle_, &QTimer::timeout, this, [this] {
    if (page_ && !fetching_) StartWork(page_, hint_->text().trimmed().toStdString());
  });
  connect(lists_, &QListWidget::currentRowChanged, this, [this] {
    ShowPreview();
    UpdateSaveButton();
  });
  // textEdited fires for the user's typing and not for setText, so a title filled in by OnWorkDone
  // does not count as typed.
  connect(name_, &QLineEdit::textEdited, this, [this] { nameTyped_ = true; });
  connect(name_, &QLineEdit::textChanged, this, &AddSourceDialog::UpdateSaveButton);
  connect(name_, &QLineEdit::returnPressed, this, &AddSourceDialog::Save);
  connect(saveButton_, &QPushButton::clicked, this, &AddSourceDialog::Save);
  connect(close, &QPushButton::clicked, this, &AddSourceDialog::reject);

  SetFetching(false);
  address_->setFocus();
}

AddSourceDialog::~AddSourceDialog() {
  // Before any widget goes: a result still on its way is dropped, a download under way stops.
  gate_->Close();
  stop_.request_stop();
}

void AddSourceDialog::Fetch() {
  QString address = address_->text().trimmed();
  if (!address.isEmpty() && !address.contains(QStringLiteral("://")))
    address.prepend(QStringLiteral("http://"));
  const std::string url = address.toStdString();
  if (!IsHttpAddress(url)) {
    SetStatus(QStringLiteral("请填写以 http:// 或 https:// 开头的网址。"));
    return;
  }
  url_ = url;
  // The old page and lists go before ShowLists runs: it then empties the screen, and with no page
  // it leaves the status alone. A failed fetch thus leaves no earlier list to save.
  page_.reset();
  found_ = {};
  ShowLists();
  SetFetching(true);
  SetStatus(QStringLiteral("正在获取 %1 …").arg(address));
  StartWork(nullptr, hint_->text().trimmed().toStdString());
}

// Does nothing when no run is going, so reject can call it every time. Cancelling a search by hint
// keeps page_ and the lists found before it; after a cancelled fetch there are none, as Fetch has
// dropped them.
void AddSourceDialog::CancelFetch() {
  if (!fetching_) return;
  stop_.request_stop();
  ++generation_;  // whatever still comes back is not shown
  SetFetching(false);
  SetStatus(QStringLiteral("已取消。"));
}

void AddSourceDialog::reject() {
  CancelFetch();
  QDialog::reject();
}

void AddSourceDialog::StartWork(std::shared_ptr<const FetchedPage> page, const std::string& hint) {
  stop_.request_stop();
  // A stop request cannot be taken back, so each run needs a source of its own; with the old one
  // the new thread would stop at once.
  stop_ = std::stop_source();
  // If run 4 is still going when a new one starts, this becomes 5 and OnWorkDone drops the result
  // marked 4.
  const int generation = ++generation_;
  workHint_ = hint;
  SetFetching(true);
  std::shared_ptr<void> running = hooks_.holdRun ? hooks_.holdRun() : nullptr;
  // The thread touches nothing of the dialog: its result goes through the gate, whose task runs
  // on the window thread and never once the dialog has gone.
  std::thread([this, gate = gate_, stop = stop_.get_token(), generation, url = url_,
               page = std::move(page), hint, running = std::move(running)]() mutable {
    if (!page) page = std::make_shared<const FetchedPage>(FetchListingPage(url, stop));
    auto found = std::make_shared<DiscoveryResult>();
    // A failed or stopped run hands over an empty result. The one from a stopped run is never
    // shown, since each stop request comes with a step of generation_ or a closed gate.
    if (page->error.empty() && !stop.stop_requested())
      *found = DiscoverLists(page->body, page->finalUrl, hint, page->contentType);
    gate->Run([this, generation, page, found] {
      OnWorkDone(generation, page, std::move(*found));
      return 0;
    });
  }).detach();
}

void AddSourceDialog::OnWorkDone(int generation, std::shared_ptr<const FetchedPage> page,
                                 DiscoveryResult found) {
  if (generation != generation_) return;  // cancelled, or a newer fetch or hint
  SetFetching(false);
  if (!page->error.empty()) {
    SetStatus(QStringLiteral("获取失败：%1").arg(Shown(RequestFailedText(page->error, false))));
    return;
  }
  // A search by hint returns the very page it was given, so comparing pointers tells it from a
  // fetch, and only a fetch may fill in the name. Test before page_ is replaced.
  const bool newPage = page != page_;
  page_ = std::move(page);
  found_ = std::move(found);
  if (newPage && !nameTyped_) {
    // A title broken over two lines is joined with single spaces; a blank one gives way to the
    // host of the fetched address.
    const QString title = Shown(found_.pageTitle).simplified();
    name_->setText(!title.isEmpty() ? title : QUrl(QString::fromStdString(url_)).host());
  }
  ShowLists();
  // The hint changed while the work was going.
  const std::string hint = hint_->text().trimmed().toStdString();
  // Starts one more search on the same page; the chain ends once a run's hint equals the field's
  // text.
  if (hint != workHint_) StartWork(page_, hint);
}

// Rebuilds the rows and their map to the candidates. With three candidates of which only the last
// holds the hint, shown_ is {2}, and row 0 stands for candidate 2.
void AddSourceDialog::ShowLists() {
  lists_->clear();
  shown_.clear();
  const bool hinted = !hint_->text().trimmed().isEmpty();
  for (std::size_t i = 0; i < found_.candidates.size(); ++i) {
    if (!hinted || found_.candidates[i].holdsHint) shown_.push_back(static_cast<int>(i));
  }
  const bool hintMissed = hinted && shown_.empty() && !found_.candidates.empty();
  if (hintMissed) {
    for (std::size_t i = 0; i < found_.candidates.size(); ++i)
      shown_.push_back(static_cast<int>(i));
  }
  for (const int index : shown_) {
    const ListCandidate& list = found_.candidates[static_cast<std::size_t>(index)];
    QString text = QStringLiteral("%1 条").arg(list.items);
    if (list.hasDates) text += QStringLiteral("，带日期");
    if (!list.previewTitles.empty()) text += QStringLiteral("：") + Shown(list.previewTitles[0]);
    lists_->addItem(text);
  }
  // Selecting the first row gives Save a list without a click. The two calls below are made
  // outright, because an empty list has no row whose selection would trigger them.
  if (!shown_.empty()) lists_->setCurrentRow(0);
  ShowPreview();
  UpdateSaveButton();
  if (!page_) return;
  if (found_.candidates.empty()) {
    SetStatus(QStringLiteral("这个页面上没有找到链接列表。"));
  } else if (hintMissed) {
    SetStatus(QStringLiteral("没有哪个列表含有这个标题；下面是页面上所有的列表。"));
  } else {
    SetStatus(QStringLiteral("找到 %1 个列表。选中要收集的列表，再点“保存”。").arg(shown_.size()));
  }
}

void AddSourceDialog::ShowPreview() {
  preview_->setRowCount(0);
  const ListCandidate* list = CurrentList();
  if (list == nullptr) return;
  const std::size_t rows = list->previewTitles.size();
  preview_->setRowCount(static_cast<int>(rows));
  for (std::size_t r = 0; r < rows; ++r) {
    // There may be fewer dates than titles; the rows beyond them stay blank here.
    const std::string date = r < list->previewDates.size() ? list->previewDates[r] : std::string();
    preview_->setItem(static_cast<int>(r), 0, new QTableWidgetItem(Shown(list->previewTitles[r])));
    preview_->setItem(static_cast<int>(r), 1, new QTableWidgetItem(Shown(date)));
  }
}

// Maps the selected row through shown_ to its candidate, or gives null when there is none. The
// pointer leads into found_ and must not be kept past the next result.
const ListCandidate* AddSourceDialog::CurrentList() const {
  const int row = lists_->currentRow();
  if (row < 0 || row >= static_cast<int>(shown_.size())) return nullptr;
  return &found_.candidates[static_cast<std::size_t>(shown_[static_cast<std::size_t>(row)])];
}

// Enter in the name field comes here whatever state the button is in, so the button's conditions
// are tested again. The name checks run before anything is written, and each refusal leaves the
// dialog open.
void AddSourceDialog::Save() {
  const ListCandidate* list = CurrentList();
  if (list == nullptr || fetching_) return;
  const std::string name = name_->text().trimmed().toStdString();
  if (name.empty()) {
    SetStatus(QStringLiteral("请填写名称。"));
    return;
  }
  if (std::find(hooks_.namesInUse.begin(), hooks_.namesInUse.end(), name) !=
      hooks_.namesInUse.end()) {
    SetStatus(QStringLiteral("已有名为“%1”的来源，请换一个名称。").arg(Shown(name)));
    return;
  }
  // A name stands wherever a number does: it may be neither a number nor "all".
  if (name.find_first_not_of("0123456789") == std::string::npos || name == "all") {
    SetStatus(QStringLiteral("名称不能是数字或“all”，请换一个名称。"));
    return;
  }
  // url_ is the address that gave these lists; the field may have been edited since.
  const FileRule rule = RuleFromCandidate(*list, name, url_, found_.encoding);
  const SourcesFileEdit edit = hooks_.save(SourceTableToml(rule));
  if (!edit.done) {
    SetStatus(QStringLiteral("保存失败，来源文件没有改动：%1").arg(Shown(edit.error)));
    return;
  }
  emit Saved(QString::fromStdString(name));
  accept();
}

void AddSourceDialog::SetFetching(bool fetching) {
  // Set first, since UpdateSaveButton reads it. The address and hint fields stay enabled during a
  // run.
  fetching_ = fetching;
  busy_->setVisible(fetching);
  fetchButton_->setEnabled(!fetching);
  cancelButton_->setEnabled(fetching);
  UpdateSaveButton();
}

void AddSourceDialog::UpdateSaveButton() {
  saveButton_->setEnabled(!fetching_ && CurrentList() != nullptr &&
                          !name_->text().trimmed().isEmpty());
}

void AddSourceDialog::SetStatus(const QString& text) {
  status_->setText(text);
}

}  // namespace harvester
