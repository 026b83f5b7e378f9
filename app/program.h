#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <tuple>

class Form;
class Form1;
class Form2;
class Form3;
class Form4;
class QApplication;
class SoundBackend;

/** The running game: loads windows at their first reference, unloads them, and ends. */
class Program : public QObject {
    Q_OBJECT
public:
    /** A program whose media players play the files of `midiFolder` through `sound`. */
    Program(SoundBackend &sound, const QString &midiFolder);
    ~Program() override;

    /** Sets the style, fonts and quit policy the game's windows expect. */
    static void prepare(QApplication &app);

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

    /** Unloads `form`: it disappears and is destroyed with its controls; ends the program when it was the last one. */
    void unload(Form *form);
    /** Ends the program at once: every window closes and no further handler runs. */
    void end();
    bool hasEnded() const { return endedFlag; }

    SoundBackend &sound() const { return soundBackend; }
    /** The full path of the tune file `fileName`. */
    QString midiFile(const QString &fileName) const;

signals:
    /** The program has ended. */
    void ended();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    template <class F>
    F *reference();
    bool anyLoaded() const;

    SoundBackend &soundBackend;
    QString midiFolder;
    std::tuple<QPointer<Form1>, QPointer<Form2>, QPointer<Form3>, QPointer<Form4>> windows;
    QList<QPointer<Form>> created;
    bool endedFlag = false;
};
