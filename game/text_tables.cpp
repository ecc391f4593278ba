// The text tables of the game. Every row names its global and gives its text in the seven
// languages, in order: English, Spanish, French, German, Dutch, Italian, Russian.
#include "game/text_tables.h"

#include <iterator>

namespace game {

namespace {
// Names the last, optional field of a row or message cell, so that a marked text reads as such in
// the tables instead of ending in a bare true. Cells that leave it out take the field's default.
// The mark is information only as far as this file goes: neither the registration nor MessageText
// looks at it, so a marked text is bound and joined like the others.
constexpr bool kPlaceholder = true;
}  // namespace

// Menu, option, message and item texts. The game's title (txt_gametitle) is a placeholder of
// ours: the English form for English, French, Italian and Russian, a translated one otherwise.
TextRow kGameTexts[] = {
    {{"txt_aspectog", -1},
     {"Aspect: Original", "Aspecto: Original", "Aspect: Original", "B. Aspekt: Original", "Aspect: Origineel",
      "Aspetto: Originale", "Аспект: Оригинал"}},
    {{"txt_aspect43", -1},
     {"Aspect: 4:3", "Aspecto: 4:3", "Aspect: 4:3", "B. Aspekt: 4:3", "Aspect: 4:3", "Aspetto: 4:3", "Аспект: 4:3"}},
    {{"txt_aspectwide", -1},
     {"Aspect: Wide", "Aspecto: Extendido", "Aspect: Large", "B. Aspekt: Breit", "Aspect: Breed", "Aspetto: Largo",
      "Аспект: Широк"}},
    {{"txt_autosave_on", -1},
     {"Autosave: On", "Autoguardado: Sí", "Sauv. Auto: On", "A. Speichern: An", "A. opslaan: Aan",
      "Salvataggio Auto: On", "A. Cпасти: Вкл"}},
    {{"txt_autosave_off", -1},
     {"Autosave: Off", "Autoguardado: No", "Sauv. Auto: Off", "A. Speichern: Aus", "A. opslaan: Uit",
      "Salvataggio Auto: Off", "A. Cпасти: Выкл"}},
    {{"txt_back", -1}, {"Back", "Atrás", "Annuler", "Zurück", "Terug", "Indietro", "Назад"}},
    {{"txt_char_arvenel", -1},
     {"Character:  Arvenel          ", "Personaje:  Arvenel          ", "Personnage: Arvenel          ",
      "Charakter:  Arvenel          ", "Karakter:  Arvenel          ", "Character:  Arvenel          ",
      "Персонаж:  Арвенел"}},
    {{"txt_char_saphrine", -1},
     {"Character:  Saphrine          ", "Personaje:  Saphrine          ", "Personnage: Saphrine          ",
      "Charakter:  Saphrine          ", "Karakter:  Saphrine          ", "Character:  Saphrine          ",
      "Персонаж:  Сафрина"}},
    {{"txt_char_dunmo", -1},
     {"Character:  Dunmorvald       ", "Personaje:  Dunmorvald       ", "Personnage: Dunmorvald       ",
      "Charakter:  Dunmorvald       ", "Karakter:  Dunmorvald       ", "Character:  Dunmorvald       ",
      "Персонаж:  Данморвальд"}},
    {{"txt_m_continue", -1},
     {"Continue", "Continuar", "Continuer le jeu", "Fortsetzen", "Vervolg spel", "Continua", "Продолжить"}},
    {{"txt_endgame", -1},
     {"End Game", "Salir Juego", "Fin du jeu", "Spiel beenden", "Beëindig spel", "Uscire dal Gioco", "Выйти"}},
    {{"txt_extras", -1}, {"Extras", "Extras", "Extras", "Extras", "Extras", "Bonus", "Бонусы"}},
    {{"txt_fs_on", -1},
     {"Fullscreen: Yes", "Pantalla completa: Sí", "Plein Ecran: Oui", "Vollbild: Ja", "Volledig scherm: Ja",
      "Schermo Pieno: Sì", "Полный Экран: да"}},
    {{"txt_fs_off", -1},
     {"Fullscreen: No", "Pantalla completa: No", "Plein Ecran: Non", "Vollbild: Nein", "Volledig scherm: Nee",
      "Schermo Pieno: No", "Полный Экран: Нет"}},
    {{"txt_game_menu", -1},
     {"Game Menu", "Menú de Juego", "Menu", "Spielauswahl", "Spelmenu", "Menù di Gioco", "Меню Игры"}},
    {{"txt_game_one", -1}, {"Game One", "Juego 1", "Jeu Un", "Spiel Eins", "Spel Een", "Gioco Uno", "Файл Первый"}},
    {{"txt_game_one_hm", -1},
     {"Game One -HM", "Juego 1 -MH", "Jeu Un -MH", "Spiel Eins -HM", "Spel Een -HM", "Gioco Uno-ME",
      "Файл Первый -РГ"}},
    {{"txt_game_two", -1}, {"Game Two", "Juego 2", "Jeu Deux", "Spiel Zwei", "Spel Twee", "Gioco Due", "Файл Второй"}},
    {{"txt_game_two_hm", -1},
     {"Game Two -HM", "Juego 2 -MH", "Jeu Deux -MH", "Spiel Zwei -HM", "Spel Twee -HM", "Gioco Due -ME",
      "Файл Второй -РГ"}},
    {{"txt_game_three", -1},
     {"Game Three", "Juego 3", "Jeu Trois", "Spiel Drei", "Spel Drie", "Gioco Tre", "Файл Третий"}},
    {{"txt_game_three_hm", -1},
     {"Game Three -HM", "Juego 3 -MH", "Jeu Trois -MH", "Spiel Drei -HM", "Spel Drie -HM", "Gioco Tre -ME",
      "Файл Третий -РГ"}},
    {{"txt_godmode_on", -1},
     {"God Mode: On", "Modo Dios: Sí", "Mode Divin: On", "God Mode: An", "Onsterfelijk: Aan", "God Mode: On",
      "Режим Бога: Вкл"}},
    {{"txt_godmode_off", -1},
     {"God Mode: Off", "Modo Dios: No", "Mode Divin: Off", "God Mode: Aus", "Onsterfelijk: Uit", "God Mode: Off",
      "Режим Бога: Выкл"}},
    {{"txt_heromode", -1},
     {"Hero Mode", "Modo Héroe", "Mode Héros", "Hero Mode", "Hero Mode", "Modalità Eroe", "Режим Героя"}},
    {{"txt_loadgame", -1},
     {"Load Game", "Cargar Juego", "Charger le jeu", "Spiel laden", "Laad spel", "Carica Partita", "Загрузить"}},
    {{"txt_newgame", -1},
     {"New Game", "Nuevo Juego", "Nouveau jeu", "Neues Spiel", "Nieuw spel", "Nuova Partita", "Новая Игра"}},
    {{"txt_no", -1}, {"No", "No", "Non", "Nein", "Nee", "No", "Нет"}},
    {{"txt_options", -1}, {"Options", "Opciones", "Options", "Optionen", "Opties", "Opzioni", "Опции"}},
    {{"txt_quorv_on", -1},
     {"Quorvane Mode:  On          ", "Quorverizado: Sí        ", "Quorver:  On          ", "Quorvane Mode: An",
      "Quorvane Mode:  Aan         ", "Quorver:  On          ", "Кворвера:  вкл"}},
    {{"txt_qourv_off", -1},
     {"Quorvane Mode:        Off", "Quorverizado:        No ", "Quorver:        Off", "Quorvane Mode: Aus",
      "Quorvane Mode:        Uit", "Quorver:        Off", "Кворвера: выкл"}},
    {{"txt_savegame", -1},
     {"Save Game", "Guardar Juego", "Sauver le jeu", "Spiel speichern", "Bewaar spel", "Salva Partita",
      "Сохранить Игру"}},
    {{"txt_startgame", -1},
     {"Start Game", "Iniciar Juego", "Commencer le jeu", "Spiel beginnen", "Start spel", "Comincia la Partita",
      "Начать Игру"}},
    {{"txt_subs_on", -1},
     {"Subtitles: On", "Subtítulos: Sí", "Sous-titres: On", "Untertitel: An", "Ondertiteling: Aan", "Sottotitoli: On",
      "Субтитры: Вкл"}},
    {{"txt_subs_off", -1},
     {"Subtitles: Off", "Subtítulos: No", "Sous-titres: Off", "Untertitel: Aus", "Ondertiteling: Uit",
      "Sottotitoli: Off", "Субтитры: Выкл"}},
    {{"txt_gametitle", -1},
     {"Untitled Adventure", "Aventura sin título", "Untitled Adventure", "Unbenanntes Abenteuer", "Naamloos avontuur",
      "Untitled Adventure", "Untitled Adventure"},
     kPlaceholder},
    {{"txt_cheat_unlitems_on", -1},
     {"Inf. Items: On", "Objetos Inf.: Sí", "Objets Inf.: On", "Unendliche Items: An", "Onbeperkte Items: Aan",
      "Ogg. Infiniti: On", "Беск. Вещи: Вкл"}},
    {{"txt_cheat_unlitems_off", -1},
     {"Inf. Items: Off", "Objetos Inf.: No", "Objets Inf.: Off", "Unendliche Items: Aus", "Onbeperkte Items: Uit",
      "Ogg. Infiniti: Off", "Беск. Вещи: Выкл"}},
    {{"txt_yes", -1}, {"Yes", "Yes", "Oui", "Ja", "Ja", "Sì", "Yes"}},
    {{"txt_locked", -1}, {"Locked!", "¡Cerrado!", "Enfermé!", "Verschlossen!", "Gesloten!", "Chiuso !", "Заперто!"}},
    {{"txt_no_money", -1},
     {"Not enough rubies!", "¡No tienes suficientes rubíes!", "Pas assez de rubis!", "Nicht genug Rubine!",
      "Niet genoeg robijnen!", "Non hai abbastanza rubini !", "Недостаточно рубинов!"}},
    {{"txt_no_money_quorv", -1},
     {"Not enough dravviks!", "¡No tienes suficientes dravvikas!", "Pas assez de rubis!", "Nicht genug Rubine!",
      "Niet genoeg dravviks!", "Non hai abbastanza rubini !", "Недостаточно дравиков!"}},
    {{"txt_game_over", -1},
     {"Continue?", "¿Continuar?", "Continuer?", "Fortsetzen?", "Doorgaan?", "Continua?", "Продолжить?"}},
    {{"txt_haldregg", -1},
     {"Haldrevin Egg", "Huevo de Haldrevin", "Oeuf d'Haldrevin", "Haldrevin-Ei", "Haldrevin-ei", "Uovo di Haldrevin",
      "Яйцо Халдревина"}},
    {{"txt_haldrfeath", -1},
     {"Haldrevin Feather", "Pluma de Haldrevin", "Plume d'Haldrevin", "Haldrevin-Federn", "Haldrevin veer",
      "Piuma di Haldrevin", "Перо Халдревина"}},
    {{"txt_ruvellesp", -1},
     {"Ruvelle Spore", "Espora de Ruvelle", "Spore d'Ruvelle", "Ruvelle-Sporen", "Ruvelle sporen", "Spore di Ruvelle",
      "Спора Рувель"}},
    {{"txt_heatcrystal", -1},
     {"Heat Crystal", "Cristal de Calor", "Cristal Chauffé", "Feuerkristall", "Warmtekristal", "Cristallo di Calore",
      "Кристалл Огня"}},
    {{"txt_lanternq", -1}, {"Lantern", "Linterna", "Lanterne", "Laterne", "Lantaren", "Lanterna", "Фонарь"}},
    {{"txt_powersword", -1},
     {"Power Sword", "Espada de Poder", "Epée du Pouvoir", "Schwert der Macht", "Superzwaard", "Spada di Potere",
      "Силовой Меч"}},
    {{"txt_reflectshield", -1},
     {"Reflecting Shield", "Escudo Reflector", "Bouclier Réflecteur", "Reflektierender Schild", "Afweerschild",
      "Scudo Riflettivo", "Отражающий Щит"}},
    {{"txt_tavq", -1},
     {"Wand of Brellin", "Bastón de Brellin", "Wand of Brellin", "Zauberstab von Brellin", "Toverstaf van Brellin",
      "Bacchetta di Brellin", "Жезл Бреллина"}},
};
// Counts rows, not texts: each row adds one here, whatever its seven languages hold. The array's
// length comes from its initializer, so a new row is counted without a second edit, but this line
// has to stay below the table, where the length is known. It is worked out at compile time and is
// therefore ready before the registration below runs during start-up.
const size_t kGameTextCount = std::size(kGameTexts);

// World-map area names: empty where the area's name needs no translation.
TextRow kWorldNames[] = {
    {{"txt_world_quenvelt", -1}, {"", "", "", "", "", "", "Квенвельт"}},
    {{"txt_world_tuvo_belko", -1}, {"", "", "", "", "", "", "Туво Белько"}},
    {{"txt_world_virstenna_palace", -1},
     {"", "Palacio Virstenna", "", "", "", "Palazzo di Virstenna", "Дворец Вирстенна"}},
    {{"txt_world_kelsibor_cave", -1}, {"", "Cueva de Kelsibor", "", "", "", "Grotta di Kelsibor", "Пещера Кельсибор"}},
    {{"txt_world_fairy_pool", -1}, {"", "Estanque de las Hadas", "", "", "", "Stagno delle Fate", "Фонтан Фей"}},
    {{"txt_world_tressomar_ship", -1}, {"", "Barco Tressomar", "", "", "", "Nave di Tressomar", "Корабль Трессомар"}},
    {{"txt_world_ruvelle_forest", -1}, {"", "Bosque de Ruvelle", "", "", "", "Foresta di Ruvelle", "Чаща Рувель"}},
    {{"txt_world_salvenor", -1}, {"", "", "", "", "", "", "Сальвенор"}},
    {{"txt_world_pirthel_forest", -1}, {"", "Bosque de Pirthel", "", "", "", "Foresta di Pirthel", "Лес Пиртель"}},
    {{"txt_world_maldoviq_palace", -1},
     {"", "Palacio Maldoviq", "", "", "", "Palazzo di Maldoviq", "Палаты Мальдовик"}},
    {{"txt_world_ferrowyn", -1}, {"", "", "", "", "", "", "Ферровин"}},
    {{"txt_world_shrine_of_brellin", -1},
     {"", "Templo de Brellin", "", "", "", "Santuario di Brellin", "Алтарь Бреллина"}},
    {{"txt_world_lumarec_lake", -1}, {"", "Lago Lumarec", "", "", "", "Lago Lumarec", "Озеро Лумарек"}},
    {{"txt_world_ostrevane_tower", -1},
     {"", "Torre Ostrevane", "", "", "", "Torre di Ostrevane", "Крепость Остревейн"}},
    {{"txt_world_cendrollo_swamp", -1},
     {"", "Pantano Cendrollo", "", "", "", "Palude di Cendrollo", "Трясина Сендролло"}},
};
// Fifteen rows, so the valid indexes are 0 to 14. A row with nothing but a Russian name counts the
// same as a full one, because its empty cells still hold their places. Those places matter: a
// text's language is its position, Spanish at 1, Italian at 5 and Russian at 6, and dropping an
// empty cell would move the texts after it to the wrong language.
const size_t kWorldNameCount = std::size(kWorldNames);

// The unlock messages by completion stage. The English paragraphs are the game's; those of the
// six other languages are placeholders of ours (marked), each followed by the language's own
// request to press the jump key.
const MessageRow kUnlockMessages[] = {
    {0,
     {{"You have unlocked Hero Mode! This difficult mode, available under 'New Game', causes enemies to do double "
       "damage and makes the canteen unavailable. Perhaps you should beat the game again in Hero mode to see what "
       "happens...?",
       34, "Press the Jump Key to Continue."},
      {"¡Has desbloqueado el Modo Héroe! En este modo difícil, disponible en 'Nuevo Juego', los enemigos hacen el "
       "doble de daño y no hay cantimplora.",
       2, "Presiona Salto para continuar.", kPlaceholder},
      {"Vous avez débloqué le Mode Héros ! Dans ce mode difficile, proposé dans 'Nouveau jeu', les ennemis font "
       "deux fois plus de dégâts et la gourde n'est plus disponible.",
       3, "Pressez le bouton Saut pour continuer.", kPlaceholder},
      {"Du hast den Hero Mode freigeschaltet! In diesem schweren Modus unter 'Neues Spiel' richten Gegner doppelten "
       "Schaden an und die Feldflasche fehlt.",
       2, "Drücke die Sprungtaste um fortzufahren.", kPlaceholder},
      {"Je hebt Hero Mode vrijgespeeld! In deze zware modus, te vinden onder 'Nieuw spel', doen vijanden dubbele "
       "schade en is de veldfles er niet.",
       2, "Druk op de 'Springen' knop om door te gaan.", kPlaceholder},
      {"Hai sbloccato la Modalità Eroe! In questa modalità difficile, in 'Nuova Partita', i nemici fanno danno "
       "doppio e la borraccia non c'è.",
       2, "Premi il tasto di salto per proseguire.", kPlaceholder},
      {"Вы открыли Режим Героя! В этом трудном режиме (пункт 'Новая Игра') враги наносят двойной урон, а фляга "
       "недоступна.",
       2, "Нажмите кнопку прыжка чтобы прололжить.", kPlaceholder}}},
    {2,
     {{"Congrats on beating the game on Hero Mode! You have now have unlocked Arvenel and King Dunmorvald as "
       "playable characters, available under the new Extras menu! I wonder what'll happen if you beat the game as "
       "the King...",
       43, "Press the Jump Key to Continue."},
      {"¡Has superado el juego en Modo Héroe! Arvenel y el rey Dunmorvald ya son personajes jugables en el nuevo "
       "menú Extras.",
       2, "Presiona Salto para continuar.", kPlaceholder},
      {"Bravo, vous avez fini le jeu en Mode Héros ! Arvenel et le roi Dunmorvald sont maintenant jouables depuis le "
       "menu Extras.",
       3, "Pressez le bouton Saut pour continuer.", kPlaceholder},
      {"Glückwunsch zum Sieg im Hero Mode! Arvenel und König Dunmorvald sind jetzt im neuen Extras-Menü spielbar.",
       2, "Drücke die Sprungtaste um fortzufahren.", kPlaceholder},
      {"Gefeliciteerd met het uitspelen in Hero Mode! Arvenel en koning Dunmorvald zijn nu speelbaar via het nieuwe "
       "Extras-menu.",
       2, "Druk op de 'Springen' knop om door te gaan.", kPlaceholder},
      {"Complimenti per aver finito il gioco in Modalità Eroe! Arvenel e re Dunmorvald sono ora giocabili nel nuovo "
       "menù Bonus.",
       2, "Premi il tasto di salto per proseguire.", kPlaceholder},
      {"Поздравляем с победой в Режиме Героя! Арвенел и король Данморвальд теперь доступны в новом меню Бонусы.",
       2, "Нажмите кнопку прыжка чтобы прололжить.", kPlaceholder}}},
    {4,
     {{"Wow! You are a true warrior! Congratulations! As a reward, god mode and infinite item cheats are now "
       "available to you. There are no further unlockables. Thank you so much for playing the game!",
       34, "Press the Jump Key to Continue."},
      {"¡Eres un auténtico guerrero! Ya tienes los trucos de modo dios y objetos infinitos. ¡Gracias por jugar!",
       2, "Presiona Salto para continuar.", kPlaceholder},
      {"Vous êtes un vrai guerrier ! Les codes mode divin et objets infinis sont maintenant disponibles. Merci "
       "d'avoir joué !",
       3, "Pressez le bouton Saut pour continuer.", kPlaceholder},
      {"Du bist ein wahrer Krieger! God Mode und unendliche Items stehen dir jetzt zur Verfügung. Danke fürs "
       "Spielen!",
       2, "Drücke die Sprungtaste um fortzufahren.", kPlaceholder},
      {"Je bent een echte strijder! Onsterfelijkheid en onbeperkte items zijn nu beschikbaar. Bedankt voor het "
       "spelen!",
       34, "Druk op de 'Springen' knop om door te gaan.", kPlaceholder},
      {"Sei un vero guerriero! God Mode e oggetti infiniti sono ora disponibili. Grazie per aver giocato!",
       2, "Premi il tasto di salto per proseguire.", kPlaceholder},
      {"Вы настоящий воин! Режим Бога и бесконечные вещи теперь доступны. Спасибо за игру!",
       2, "Нажмите кнопку прыжка чтобы прололжить.", kPlaceholder}}},
};
// Three messages, for stages 0, 2 and 4. The stage is a value stored in the row and not the row's
// index: stage 2 sits at index 1 and stage 4 at index 2, so a message has to be found by comparing
// stages, and stages 1 and 3 find none. The rows name no global, which is why this table can be
// const and takes no part in the registration below, unlike the two tables of TextRow.
const size_t kUnlockMessageCount = std::size(kUnlockMessages);

namespace {

// Binds every row's global like the named records of compiled code.
struct Registration {
    // Works on the caller's table in place, which is why it takes a pointer to rows that are not
    // const; making a text table const would stop this from compiling. The count has to be that of
    // the same table, since nothing else bounds the walk. A count of 0 registers nothing. Both
    // tables have static storage, so the addresses handed on stay valid for the whole run.
    static void Register(TextRow* rows, size_t count) {
        // The index runs from 0 to count - 1, so the 15 world names are bound as rows 0 to 14, in
        // the order they are written in the table.
        for (size_t i = 0; i < count; ++i) {
            // Passes the address of the field inside the table, where the name stands next to its
            // initial -1. Walking the table with a copy of each row would hand over the address of
            // a local that is gone after the pass, and the row in the table would keep its -1.
            Compiled_RegisterVariable(&rows[i].global, true);
        }
    }
    // Does its work as a side effect of construction, so no start-up code has to call it. It runs
    // during static initialization, before main when the program is linked as a plain executable,
    // and takes no arguments because the tables and their counts are fixed above.
    Registration() {
        // Each table goes with its own count. Pairing this one with the count of the shorter world
        // table would leave the later menu and item texts unbound, and the opposite mix-up would
        // walk past the end of the world names.
        Register(kGameTexts, kGameTextCount);
        // A further table of TextRow needs its own call here; defining the table and its count
        // does not bind its globals.
        Register(kWorldNames, kWorldNameCount);
    }
};
// Exists only for its constructor; without this object neither text table would be registered. It
// stands below the tables on purpose to keep: within one source file, objects that need run-time
// initialization are set up in the order they are defined, so the rows and counts are ready when
// it reads them. Between source files the language fixes no such order, so another file's static
// initializer must not count on these globals being bound already.
const Registration s_registration;

}  // namespace

// Builds the full message for one language: the paragraph, a gap of the cell's own number of
// spaces, then the request to press the jump key. The Spanish message of stage 0 ends its
// paragraph in "cantimplora.", gets 2 spaces and goes on with "Presiona Salto"; the English one
// has 34 spaces there. No line break is added, so the gap is made of spaces alone. The result is a
// new string owned by the caller, and the cell stays as it was.
std::string MessageText(const MessageCell& cell) {
    // The paragraphs end without a space of their own, so the count in the cell is the whole gap,
    // and 0 would join the two parts directly. The count must not be negative: the cast would turn
    // -1 into the largest size_t, and the string constructor would throw std::length_error. The
    // parentheses matter too, as they select the constructor that takes a count and a character.
    return std::string(cell.paragraph) + std::string(static_cast<size_t>(cell.spaces), ' ') + cell.closing;
}

// Turns the game's language value into the index of a text within a row, in the order of the
// tables: 0 is English, 3 is German, 6 is Russian. The value must have been set, since comparing
// an unset one would end the game, as noted at Holds. A caller has to test for -1 before using the
// result as an index.
int LanguageOf(const RValue& lang) {
    // Compares with each whole number in turn instead of casting the value to int. A value of 3
    // fails against 0, 1 and 2 and returns 3, while 2.5 matches nothing; a cast would have cut it
    // to 2 and picked French. The bound is the shared language count, so a result from this loop
    // is below it.
    for (int n = 0; n < kLanguageCount; ++n)
        if (lang == RValue(static_cast<double>(n))) return n;
    // No language matched, for instance with 7 or a negative number. The answer is -1 and not 0
    // because 0 is English, and the caller could not tell an unknown language from a chosen one.
    return -1;
}

}  // namespace game
