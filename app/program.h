#pragma once

#include "kit/windowlife.h"

#include <QPointer>
#include <QString>
#include <tuple>

class Form1;
class Form2;
class Form3;
class Form4;
class QApplication;
class QCoreApplication;
class QIcon;
class SoundBackend;

/** The running game: its four windows, loaded at their first reference, and the tunes they play. */
class Program : public WindowLife {
    Q_OBJECT
public:
    /** A program whose media players play the files of `midiFolder` through `sound`. */
    Program(SoundBackend &sound, const QString &midiFolder);

    /** Asks Qt for X where a desktop offers both X and Wayland and the user chose no platform;
        call before the application object exists. */
    static void choosePlatform();
    /** Sets the style, fonts, quit policy, Italian for Qt's own texts, the icon and the desktop
        entry the game's windows expect. */
    static void prepare(QApplication &app);
    /** Makes Qt's own texts (help, error messages, menus) Italian, as the game's are. */
    static void translateQt(QCoreApplication &app);
    /** The game's icon: from the icon theme when installed there, else built into the program. */
    static QIcon icon();

    /** Starts the game: loads and shows the menu. */
    void start();

    /** The window, loaded first (its load handler run) when it is not loaded. */
    Form1 *form1();
    Form2 *form2();
    Form3 *form3();
    Form4 *form4();

    /** The window when it is loaded, else nullptr; never loads it. */
    template <class F>
    F *loaded() const { return std::get<QPointer<F>>(windows); }

    /** The backend the media players play through. */
    SoundBackend &sound() const { return soundBackend; }
    /** The full path of the tune file `fileName`. */
    QString midiFile(const QString &fileName) const;

    QList<Form *> loadedForms() const override;

protected:
    void forget(Form *form) override;

private:
    template <class F>
    F *reference();

    SoundBackend &soundBackend;
    QString midiFolder;
    std::tuple<QPointer<Form1>, QPointer<Form2>, QPointer<Form3>, QPointer<Form4>> windows;
};
