// The progress window's disc step: after a finished Video CD, 製作光碟映像 with the films to put
// on the disc (the one just made first), a disc length, chapters and a menu, its own progress in
// the window's bar and line, Cancel, and the images at the end.
#include "encoder/disc/album_layout.h"
#include "encoder/disc/disc_image.h"
#include "encoder/disc/disc_layout.h"
#include "encoder/front_end/progress_window.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <array>
#include <iterator>
#include <string>
#include <vector>

namespace velmora::encoder {
namespace {

// The chapter intervals offered, in minutes; 0 marks only the films' starts.
constexpr std::array kChapterChoices{0, 5, 10, 15};

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// What the list shows for a disc length: 8 cm discs say so.
QString minutesText(int minutes) {
    constexpr int kLongestSmallDisc = 24;
    return minutes <= kLongestSmallDisc ? QStringLiteral("%1 分鐘（8 公分）").arg(minutes)
                                        : QStringLiteral("%1 分鐘").arg(minutes);
}

QString chapterText(int minutes) {
    return minutes == 0 ? QStringLiteral("只在影片開頭")
                        : QStringLiteral("每 %1 分鐘").arg(minutes);
}

// A button of the film list, named for assistive tools without its mnemonic.
QPushButton* listButton(const QString& text, const QString& spoken, const char* name,
                        QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAccessibleName(spoken);
    button->setAutoDefault(false);
    return button;
}

} // namespace

QStringList ProgressWindow::chooseWithFileDialog(QWidget* parent, const QString& folder) {
    return QFileDialog::getOpenFileNames(parent, QStringLiteral("加入影片"), folder,
                                         QStringLiteral("Video CD 影片 (*.mpg *.MPG *.mpeg)"));
}

void ProgressWindow::addDiscControls(QBoxLayout* layout, QBoxLayout* buttons) {
    disc_ = new QPushButton(QStringLiteral("製作光碟映像(&I)"), this);
    disc_->setObjectName(QStringLiteral("discImageButton"));
    disc_->setAccessibleName(QStringLiteral("製作光碟映像"));
    buttons->addWidget(disc_);

    discRow_ = new QWidget(this);
    auto* step = new QVBoxLayout(discRow_);
    step->setContentsMargins(0, 0, 0, 0);

    auto* filmsLabel = new QLabel(QStringLiteral("光碟上的影片(&V)："), discRow_);
    films_ = new QListWidget(discRow_);
    films_->setObjectName(QStringLiteral("discFilmList"));
    films_->setAccessibleName(QStringLiteral("光碟上的影片"));
    films_->setAccessibleDescription(QStringLiteral("依播放順序"));
    // As tall as its buttons beside it, so it neither floats nor stretches the window.
    films_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    filmsLabel->setBuddy(films_);
    addFilm_ = listButton(QStringLiteral("加入影片(&A)…"), QStringLiteral("加入影片"),
                          "addFilmButton", discRow_);
    removeFilm_ = listButton(QStringLiteral("移除(&R)"), QStringLiteral("移除"), "removeFilmButton",
                             discRow_);
    moveUp_ = listButton(QStringLiteral("上移(&U)"), QStringLiteral("上移"), "moveFilmUpButton",
                         discRow_);
    moveDown_ = listButton(QStringLiteral("下移(&D)"), QStringLiteral("下移"), "moveFilmDownButton",
                           discRow_);
    auto* listButtons = new QVBoxLayout;
    for (QPushButton* button : {addFilm_, removeFilm_, moveUp_, moveDown_}) {
        listButtons->addWidget(button);
    }
    listButtons->addStretch();
    auto* listRow = new QHBoxLayout;
    listRow->addWidget(films_, 1);
    listRow->addLayout(listButtons);
    step->addWidget(filmsLabel);
    step->addLayout(listRow);

    auto* minutesLabel = new QLabel(QStringLiteral("光碟長度(&L)："), discRow_);
    discMinutes_ = new QComboBox(discRow_);
    discMinutes_->setObjectName(QStringLiteral("discMinutesBox"));
    discMinutes_->setAccessibleName(QStringLiteral("光碟長度"));
    minutesLabel->setBuddy(discMinutes_);
    for (const int minutes : disc::kDiscMinutes) {
        discMinutes_->addItem(minutesText(minutes), minutes);
    }
    discMinutes_->setCurrentIndex(discMinutes_->findData(disc::kDefaultDiscMinutes));
    auto* chaptersLabel = new QLabel(QStringLiteral("章節(&C)："), discRow_);
    chapters_ = new QComboBox(discRow_);
    chapters_->setObjectName(QStringLiteral("chapterMinutesBox"));
    chapters_->setAccessibleName(QStringLiteral("章節間隔"));
    chaptersLabel->setBuddy(chapters_);
    for (const int minutes : kChapterChoices) {
        chapters_->addItem(chapterText(minutes), minutes);
    }
    chapters_->setCurrentIndex(chapters_->findData(static_cast<int>(disc::kDefaultChapterMinutes)));
    menu_ = new QCheckBox(QStringLiteral("選單(&M)"), discRow_);
    menu_->setObjectName(QStringLiteral("menuCheckBox"));
    menu_->setAccessibleName(QStringLiteral("選單"));
    menu_->setAccessibleDescription(QStringLiteral("兩部以上影片的光碟可有選單"));
    auto* settings = new QHBoxLayout;
    for (QWidget* widget :
         std::initializer_list<QWidget*>{minutesLabel, discMinutes_, chaptersLabel, chapters_}) {
        settings->addWidget(widget);
    }
    settings->addWidget(menu_);
    settings->addStretch();
    step->addLayout(settings);

    discCount_ = new QLabel(discRow_);
    discCount_->setObjectName(QStringLiteral("discCountLabel"));
    discCount_->setWordWrap(true);
    step->addWidget(discCount_);
    layout->addWidget(discRow_);

    disc_->hide();
    discRow_->hide();
    connect(discMinutes_, &QComboBox::currentIndexChanged, this, [this] { showDiscCount(); });
    connect(menu_, &QCheckBox::toggled, this, [this] { showDiscCount(); });
    connect(films_, &QListWidget::currentRowChanged, this, [this] { filmsChanged(); });
    connect(addFilm_, &QPushButton::clicked, this, [this] { addFilms(); });
    connect(removeFilm_, &QPushButton::clicked, this, [this] {
        delete films_->takeItem(films_->currentRow());
        filmsChanged();
    });
    connect(moveUp_, &QPushButton::clicked, this, [this] { moveFilm(-1); });
    connect(moveDown_, &QPushButton::clicked, this, [this] { moveFilm(1); });
    connect(disc_, &QPushButton::clicked, this, [this] { startDisc(); });
}

void ProgressWindow::offerDisc() {
    if (!session_.madeVideoCd()) {
        return;
    }
    // A list the user made stays for another try after a refusal or a cancel.
    if (films_->count() == 0) {
        addFilmItem(finishedOutput_);
        films_->setCurrentRow(0);
    }
    filmsChanged();
    disc_->show();
    discRow_->show();
    growToFit();
}

// A film is shown by its name; its whole path is kept, and shown on hover.
void ProgressWindow::addFilmItem(const QString& path) {
    auto* item = new QListWidgetItem(QFileInfo(path).fileName(), films_);
    item->setData(Qt::UserRole, path);
    item->setToolTip(path);
}

void ProgressWindow::addFilms() {
    const QStringList chosen = chooseFilms_(this, QFileInfo(finishedOutput_).absolutePath());
    for (const QString& path : chosen) {
        addFilmItem(path);
    }
    if (!chosen.isEmpty()) {
        films_->setCurrentRow(films_->count() - 1);
    }
    filmsChanged();
}

void ProgressWindow::moveFilm(int step) {
    const int row = films_->currentRow();
    const int to = row + step;
    if (row < 0 || to < 0 || to >= films_->count()) {
        return;
    }
    films_->insertItem(to, films_->takeItem(row));
    films_->setCurrentRow(to);
    filmsChanged();
}

void ProgressWindow::filmsChanged() {
    const int count = films_->count();
    const int row = films_->currentRow();
    removeFilm_->setEnabled(row >= 0);
    moveUp_->setEnabled(row > 0);
    moveDown_->setEnabled(row >= 0 && row + 1 < count);
    disc_->setEnabled(count > 0);
    // A menu chooses among films, so it comes on with the second one; the user may turn it off.
    const bool several = count >= 2;
    if (several != menu_->isEnabled()) {
        menu_->setEnabled(several);
        menu_->setChecked(several);
    }
    showDiscCount();
}

void ProgressWindow::showDiscCount() {
    const int minutes = discMinutes_->currentData().toInt();
    std::vector<std::int64_t> bytes;
    for (int i = 0; i < films_->count(); ++i) {
        bytes.push_back(QFileInfo(films_->item(i)->data(Qt::UserRole).toString()).size());
    }
    if (bytes.empty()) {
        discCount_->setText(QStringLiteral("請加入影片。"));
        return;
    }
    const std::size_t discs = disc::discsForFilms(bytes, minutes, menu_->isChecked());
    if (bytes.size() == 1) {
        discCount_->setText(qs(disc::discsNeededMessage(discs, minutes).chinese));
        return;
    }
    std::int64_t total = 0;
    for (const std::int64_t b : bytes) {
        total += b;
    }
    discCount_->setText(qs(disc::filmsLengthMessage(bytes.size(), total, discs, minutes).chinese));
}

void ProgressWindow::startDisc() {
    if (running() || films_->count() == 0) {
        return;
    }
    const int minutes = discMinutes_->currentData().toInt();
    disc::AlbumRequest request;
    for (int i = 0; i < films_->count(); ++i) {
        request.films.push_back(films_->item(i)->data(Qt::UserRole).toString().toStdString());
    }
    // The images are named after the film just made, beside it, whichever films they hold.
    request.name = finishedOutput_.toStdString();
    request.minutes = minutes;
    request.chapterMinutes = chapters_->currentData().toInt();
    request.menu = menu_->isChecked();
    // The question, if any, comes here on the window's thread; the work on the worker's.
    if (const std::optional<int> ended = session_.prepareAlbum(std::move(request))) {
        finishRun(*ended);
        return;
    }
    disc_->hide();
    discRow_->hide();
    bar_->setAccessibleName(QStringLiteral("光碟映像進度"));
    bar_->setValue(0);
    bar_->show();
    eta_->clear();
    eta_->show();
    setStatus(QStringLiteral("製作光碟映像（%1 分鐘的光碟）…").arg(minutes));
    button_->setText(QStringLiteral("取消"));
    button_->setEnabled(true);
    button_->setDefault(false);
    // Cancel stopped the last try; a signal has closed the window before this could be clicked.
    cancel_.reset();
    startWorker([this] { return session_.makeAlbum(cancel_); });
}

void ProgressWindow::showDiscProgress(const disc::DiscProgress& progress) {
    if (postedFromWorker([progress](ProgressWindow& w) { w.showDiscProgress(progress); })) {
        return;
    }
    bar_->setValue(static_cast<int>(100 * progress.fraction));
    eta_->setText(qs(progress.line.chinese));
}

} // namespace velmora::encoder
