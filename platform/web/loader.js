// The page's loader, inlined into index.html by site.mjs; QUILLOP_BUILD names this deployment's
// files. Before anything of the game runs it
//  - takes the browser's lock on the data folder (one tab at a time), or says why it cannot;
//  - downloads the game's code and the packs this screen and language need, with a progress bar,
//    checking each file against the size and hash its name stands for;
//  - then hands them to the game's own script (quillop.js, whose page.js does the rest).
// Every failure ends in one plain sentence in the page's language, with a button where one helps.
(function () {
  'use strict';
  var build = QUILLOP_BUILD;

  // ---------------------------------------------------------------- texts
  var LANGS = ['en', 'fr', 'de', 'it', 'es', 'nl', 'tr', 'pt-br', 'ru', 'ja', 'zh-hans', 'ko'];
  var TEXTS = {
    loading: {
      en: 'Loading…', fr: 'Chargement…', de: 'Wird geladen…', it: 'Caricamento…', es: 'Cargando…',
      nl: 'Laden…', tr: 'Yükleniyor…', 'pt-br': 'Carregando…', ru: 'Загрузка…', ja: '読み込み中…',
      'zh-hans': '加载中…', ko: '불러오는 중…'
    },
    tab: {
      en: 'Quillop is already open in another tab. Close it there, then press Retry.',
      fr: 'Quillop est déjà ouvert dans un autre onglet. Fermez-le, puis appuyez sur Réessayer.',
      de: 'Quillop ist schon in einem anderen Tab offen. Schließe es dort und tippe dann auf Erneut versuchen.',
      it: 'Quillop è già aperto in un’altra scheda. Chiudilo lì, poi premi Riprova.',
      es: 'Quillop ya está abierto en otra pestaña. Ciérralo allí y pulsa Reintentar.',
      nl: 'Quillop is al open in een ander tabblad. Sluit het daar en druk dan op Opnieuw.',
      tr: 'Quillop başka bir sekmede zaten açık. Orada kapatın, sonra Tekrar dene’ye basın.',
      'pt-br': 'O Quillop já está aberto em outra aba. Feche-o lá e toque em Tentar de novo.',
      ru: 'Quillop уже открыт в другой вкладке. Закройте его там и нажмите «Повторить».',
      ja: 'Quillop は別のタブですでに開いています。そちらを閉じてから「再試行」を押してください。',
      'zh-hans': 'Quillop 已在另一个标签页中打开。请先关闭那个标签页，然后点“重试”。',
      ko: 'Quillop이 이미 다른 탭에서 열려 있습니다. 그 탭을 닫은 뒤 다시 시도를 누르세요.'
    },
    blocked: {
      en: 'Quillop cannot use this browser’s storage: site data is blocked in the browser’s settings. Allow site data for this page, then press Retry.',
      fr: 'Quillop ne peut pas utiliser le stockage du navigateur : les données de site sont bloquées dans ses réglages. Autorisez-les pour cette page, puis appuyez sur Réessayer.',
      de: 'Quillop kann den Speicher des Browsers nicht nutzen: Websitedaten sind in den Einstellungen gesperrt. Erlaube sie für diese Seite und tippe dann auf Erneut versuchen.',
      it: 'Quillop non può usare la memoria del browser: i dati dei siti sono bloccati nelle impostazioni. Consentili per questa pagina, poi premi Riprova.',
      es: 'Quillop no puede usar el almacenamiento del navegador: los datos de sitios están bloqueados en los ajustes. Permítelos para esta página y pulsa Reintentar.',
      nl: 'Quillop kan de opslag van de browser niet gebruiken: sitegegevens zijn geblokkeerd in de instellingen. Sta ze toe voor deze pagina en druk dan op Opnieuw.',
      tr: 'Quillop tarayıcının depolamasını kullanamıyor: site verileri ayarlarda engellenmiş. Bu sayfa için izin verin, sonra Tekrar dene’ye basın.',
      'pt-br': 'O Quillop não pode usar o armazenamento do navegador: os dados de sites estão bloqueados nas configurações. Permita-os para esta página e toque em Tentar de novo.',
      ru: 'Quillop не может пользоваться хранилищем браузера: данные сайтов запрещены в настройках. Разрешите их для этой страницы и нажмите «Повторить».',
      ja: 'ブラウザの設定でサイトデータがブロックされているため、Quillop はストレージを使えません。このページのサイトデータを許可してから「再試行」を押してください。',
      'zh-hans': '浏览器设置阻止了网站数据，Quillop 无法使用浏览器存储。请允许此页面的网站数据，然后点“重试”。',
      ko: '브라우저 설정에서 사이트 데이터가 차단되어 Quillop이 저장소를 쓸 수 없습니다. 이 페이지의 사이트 데이터를 허용한 뒤 다시 시도를 누르세요.'
    },
    noStorage: {
      en: 'This browser gives Quillop no storage (IndexedDB), as some private windows do. Open the page in a normal window, then press Retry.',
      fr: 'Ce navigateur ne donne aucun stockage (IndexedDB) à Quillop, comme certaines fenêtres privées. Ouvrez la page dans une fenêtre normale, puis appuyez sur Réessayer.',
      de: 'Dieser Browser gibt Quillop keinen Speicher (IndexedDB), wie manche privaten Fenster. Öffne die Seite in einem normalen Fenster und tippe dann auf Erneut versuchen.',
      it: 'Questo browser non offre memoria (IndexedDB) a Quillop, come alcune finestre private. Apri la pagina in una finestra normale, poi premi Riprova.',
      es: 'Este navegador no da almacenamiento (IndexedDB) a Quillop, como algunas ventanas privadas. Abre la página en una ventana normal y pulsa Reintentar.',
      nl: 'Deze browser geeft Quillop geen opslag (IndexedDB), zoals sommige privévensters. Open de pagina in een gewoon venster en druk dan op Opnieuw.',
      tr: 'Bu tarayıcı, bazı gizli pencereler gibi Quillop’a depolama (IndexedDB) vermiyor. Sayfayı normal bir pencerede açın, sonra Tekrar dene’ye basın.',
      'pt-br': 'Este navegador não dá armazenamento (IndexedDB) ao Quillop, como algumas janelas anônimas. Abra a página numa janela normal e toque em Tentar de novo.',
      ru: 'Этот браузер не даёт Quillop хранилища (IndexedDB), как некоторые приватные окна. Откройте страницу в обычном окне и нажмите «Повторить».',
      ja: 'このブラウザは一部のプライベートウィンドウと同じく Quillop にストレージ（IndexedDB）を提供していません。通常のウィンドウで開いてから「再試行」を押してください。',
      'zh-hans': '此浏览器不向 Quillop 提供存储（IndexedDB），某些无痕窗口就是这样。请在普通窗口中打开此页面，然后点“重试”。',
      ko: '일부 시크릿 창처럼 이 브라우저는 Quillop에 저장소(IndexedDB)를 주지 않습니다. 일반 창에서 페이지를 연 뒤 다시 시도를 누르세요.'
    },
    download: {
      en: 'The game’s files could not be downloaded. Check the connection, then press Retry.',
      fr: 'Les fichiers du jeu n’ont pas pu être téléchargés. Vérifiez la connexion, puis appuyez sur Réessayer.',
      de: 'Die Dateien des Spiels konnten nicht geladen werden. Prüfe die Verbindung und tippe dann auf Erneut versuchen.',
      it: 'Non è stato possibile scaricare i file del gioco. Controlla la connessione, poi premi Riprova.',
      es: 'No se pudieron descargar los archivos del juego. Comprueba la conexión y pulsa Reintentar.',
      nl: 'De bestanden van het spel konden niet worden gedownload. Controleer de verbinding en druk dan op Opnieuw.',
      tr: 'Oyunun dosyaları indirilemedi. Bağlantıyı kontrol edin, sonra Tekrar dene’ye basın.',
      'pt-br': 'Não foi possível baixar os arquivos do jogo. Verifique a conexão e toque em Tentar de novo.',
      ru: 'Не удалось загрузить файлы игры. Проверьте подключение и нажмите «Повторить».',
      ja: 'ゲームのファイルをダウンロードできませんでした。接続を確認してから「再試行」を押してください。',
      'zh-hans': '无法下载游戏文件。请检查网络连接，然后点“重试”。',
      ko: '게임 파일을 내려받지 못했습니다. 연결을 확인한 뒤 다시 시도를 누르세요.'
    },
    damaged: {
      en: 'The game’s files arrived cut off or damaged. Press Retry; if this happens again, clear this site’s data.',
      fr: 'Les fichiers du jeu sont arrivés incomplets ou abîmés. Appuyez sur Réessayer ; si cela se reproduit, effacez les données de ce site.',
      de: 'Die Dateien des Spiels kamen unvollständig oder beschädigt an. Tippe auf Erneut versuchen; passiert es wieder, lösche die Daten dieser Website.',
      it: 'I file del gioco sono arrivati incompleti o danneggiati. Premi Riprova; se succede ancora, cancella i dati di questo sito.',
      es: 'Los archivos del juego llegaron incompletos o dañados. Pulsa Reintentar; si vuelve a pasar, borra los datos de este sitio.',
      nl: 'De bestanden van het spel kwamen onvolledig of beschadigd aan. Druk op Opnieuw; gebeurt het weer, wis dan de gegevens van deze site.',
      tr: 'Oyunun dosyaları eksik ya da bozuk geldi. Tekrar dene’ye basın; yine olursa bu sitenin verilerini silin.',
      'pt-br': 'Os arquivos do jogo chegaram incompletos ou danificados. Toque em Tentar de novo; se acontecer outra vez, apague os dados deste site.',
      ru: 'Файлы игры пришли неполными или повреждёнными. Нажмите «Повторить»; если это повторится, удалите данные этого сайта.',
      ja: 'ゲームのファイルが途中で切れているか壊れています。「再試行」を押してください。再び起きる場合はこのサイトのデータを消去してください。',
      'zh-hans': '游戏文件不完整或已损坏。请点“重试”；如果再次出现，请清除此网站的数据。',
      ko: '게임 파일이 잘리거나 손상된 채 도착했습니다. 다시 시도를 누르고, 또 그러면 이 사이트의 데이터를 지우세요.'
    },
    broken: {
      en: 'The game could not start in this browser: its code would not load. Press Retry, or try an up-to-date browser.',
      fr: 'Le jeu n’a pas pu démarrer dans ce navigateur : son code ne s’est pas chargé. Appuyez sur Réessayer, ou essayez un navigateur à jour.',
      de: 'Das Spiel konnte in diesem Browser nicht starten: sein Code ließ sich nicht laden. Tippe auf Erneut versuchen oder nimm einen aktuellen Browser.',
      it: 'Il gioco non è potuto partire in questo browser: il suo codice non si è caricato. Premi Riprova o usa un browser aggiornato.',
      es: 'El juego no pudo arrancar en este navegador: su código no se cargó. Pulsa Reintentar o prueba un navegador actualizado.',
      nl: 'Het spel kon in deze browser niet starten: de code laadde niet. Druk op Opnieuw of probeer een bijgewerkte browser.',
      tr: 'Oyun bu tarayıcıda başlayamadı: kodu yüklenmedi. Tekrar dene’ye basın ya da güncel bir tarayıcı deneyin.',
      'pt-br': 'O jogo não pôde iniciar neste navegador: o código não carregou. Toque em Tentar de novo ou use um navegador atualizado.',
      ru: 'Игра не смогла запуститься в этом браузере: её код не загрузился. Нажмите «Повторить» или попробуйте свежий браузер.',
      ja: 'このブラウザではゲームを起動できませんでした（コードを読み込めません）。「再試行」を押すか、最新のブラウザをお試しください。',
      'zh-hans': '游戏无法在此浏览器中启动：代码未能加载。请点“重试”，或换用最新的浏览器。',
      ko: '이 브라우저에서 게임을 시작하지 못했습니다. 코드를 불러오지 못했습니다. 다시 시도를 누르거나 최신 브라우저를 쓰세요.'
    },
    updating: {
      en: 'A new version of Quillop is ready: it starts now.',
      fr: 'Une nouvelle version de Quillop est prête : elle démarre maintenant.',
      de: 'Eine neue Version von Quillop ist bereit: sie startet jetzt.',
      it: 'Una nuova versione di Quillop è pronta: parte ora.',
      es: 'Hay una nueva versión de Quillop lista: se inicia ahora.',
      nl: 'Een nieuwe versie van Quillop staat klaar: hij start nu.',
      tr: 'Quillop’un yeni sürümü hazır: şimdi başlıyor.',
      'pt-br': 'Uma nova versão do Quillop está pronta: ela começa agora.',
      ru: 'Новая версия Quillop готова: она запускается сейчас.',
      ja: 'Quillop の新しいバージョンの準備ができました。今から起動します。',
      'zh-hans': 'Quillop 的新版本已就绪，现在启动。',
      ko: 'Quillop의 새 버전이 준비되었습니다. 지금 시작합니다.'
    },
    notSaved: {
      en: 'Progress is not being kept: this browser’s storage refuses to save it.',
      fr: 'La progression n’est pas conservée : le stockage du navigateur refuse de l’enregistrer.',
      de: 'Der Fortschritt wird nicht gespeichert: der Speicher des Browsers nimmt ihn nicht an.',
      it: 'I progressi non vengono salvati: la memoria del browser li rifiuta.',
      es: 'El progreso no se está guardando: el almacenamiento del navegador lo rechaza.',
      nl: 'De voortgang wordt niet bewaard: de opslag van de browser weigert hem.',
      tr: 'İlerleme kaydedilmiyor: tarayıcının depolaması kaydetmeyi reddediyor.',
      'pt-br': 'O progresso não está sendo salvo: o armazenamento do navegador o recusa.',
      ru: 'Прогресс не сохраняется: хранилище браузера отказывается его записать.',
      ja: '進行状況は保存されていません。ブラウザのストレージが保存を拒否しています。',
      'zh-hans': '进度未被保存：浏览器存储拒绝写入。',
      ko: '진행 상황이 저장되지 않습니다. 브라우저 저장소가 저장을 거부합니다.'
    },
    closed: {
      en: 'Quillop has closed.', fr: 'Quillop est fermé.', de: 'Quillop wurde beendet.', it: 'Quillop è stato chiuso.',
      es: 'Quillop se ha cerrado.', nl: 'Quillop is gesloten.', tr: 'Quillop kapandı.', 'pt-br': 'O Quillop foi fechado.',
      ru: 'Quillop закрыт.', ja: 'Quillop を終了しました。', 'zh-hans': 'Quillop 已关闭。', ko: 'Quillop이 종료되었습니다.'
    },
    playAgain: {
      en: 'Play again', fr: 'Rejouer', de: 'Noch einmal spielen', it: 'Gioca ancora', es: 'Jugar otra vez',
      nl: 'Opnieuw spelen', tr: 'Yeniden oyna', 'pt-br': 'Jogar de novo', ru: 'Играть снова', ja: 'もう一度遊ぶ',
      'zh-hans': '再玩一次', ko: '다시 하기'
    },
    retry: {
      en: 'Retry', fr: 'Réessayer', de: 'Erneut versuchen', it: 'Riprova', es: 'Reintentar', nl: 'Opnieuw',
      tr: 'Tekrar dene', 'pt-br': 'Tentar de novo', ru: 'Повторить', ja: '再試行', 'zh-hans': '重试', ko: '다시 시도'
    }
  };
  // The game's language codes as the page's lang attribute writes them.
  var HTML_LANG = { 'pt-br': 'pt-BR', 'zh-hans': 'zh-Hans' };

  // The browser's first language the game has, as the game's rule picks it for a new player.
  function browserLanguage() {
    var list = navigator.languages && navigator.languages.length ? navigator.languages : [navigator.language || 'en'];
    for (var i = 0; i < list.length; i++) {
      var l = String(list[i]).toLowerCase();
      if (l.indexOf('pt') === 0) return 'pt-br';
      if (l.indexOf('zh') === 0) return 'zh-hans';
      var base = l.split('-')[0];
      if (LANGS.indexOf(base) >= 0) return base;
    }
    return 'en';
  }
  var lang = browserLanguage();
  function t(key) { return TEXTS[key][lang] || TEXTS[key].en; }

  // ---------------------------------------------------------------- the page's face
  var el = function (id) { return document.getElementById(id); };
  var state = 'loading';   // then 'running', 'failed' or 'closed': a failure is never overwritten
  var shown = null;        // what the status box shows, to show it again in a new language
  function show(kind, textOrKey, button, onPress) {
    shown = { kind: kind, text: textOrKey, button: button, onPress: onPress };
    el('status').style.display = 'block';
    el('message').textContent = TEXTS[textOrKey] ? t(textOrKey) : textOrKey;
    el('bar').style.display = kind === 'loading' ? 'block' : 'none';
    var b = el('action');
    b.hidden = !button;
    if (button) {
      b.textContent = t(button);
      b.onclick = onPress;
    }
  }
  // A Retry reloads once every damaged file is out of the caches, so that it is fetched anew.
  var drops = [];
  var reload = function () {
    Promise.all(drops).then(function () { window.location.reload(); });
  };
  var page = window.quillopPage = {
    build: build,
    language: function () { return lang; },
    // The game's own language, once it is known (the record's, or the player's new choice).
    setLanguage: function (code) {
      code = String(code || '').toLowerCase();
      if (LANGS.indexOf(code) < 0 || code === lang) return;
      lang = code;
      document.documentElement.lang = HTML_LANG[code] || code;
      if (shown && state !== 'running') show(shown.kind, shown.text, shown.button, shown.onPress);
      if (noticeKey) el('notice').textContent = t(noticeKey);
    },
    progress: function (done, total) {
      if (state !== 'loading') return;
      var pct = total ? Math.min(100, Math.round(100 * done / total)) : 0;
      el('bar').firstChild.style.width = pct + '%';
      el('bar').setAttribute('aria-valuenow', String(pct));
    },
    // A failure: its sentence (a text key, or the game's own line), with Retry where it helps.
    fail: function (keyOrText, retry) {
      if (state === 'failed' || state === 'closed') return;
      state = 'failed';
      console.log('quillop: ' + (TEXTS[keyOrText] ? TEXTS[keyOrText].en : keyOrText));
      show('failed', keyOrText, retry === false ? null : 'retry', reload);
    },
    failed: function () { return state === 'failed'; },
    started: function () {
      if (state !== 'loading') return;
      state = 'running';
      el('status').style.display = 'none';
      registerWorker();
    },
    // The game has ended (its quit, answered Yes): an installed app closes its window, a page
    // offers to play again.
    closed: function (storageIdle) {
      if (state === 'failed') return;
      state = 'closed';
      console.log('quillop: closed');
      if (window.matchMedia && window.matchMedia('(display-mode: standalone)').matches) window.close();
      el('canvas').style.visibility = 'hidden';
      show('closed', 'closed', 'playAgain', function () {
        // Whatever is still being written to the storage lands first.
        (function wait(n) {
          if (storageIdle() || n <= 0) reload();
          else setTimeout(function () { wait(n - 1); }, 100);
        })(50);
      });
    },
    // Said once, at the foot of the page, until it no longer holds; `news` is no fault.
    notice: function (key, news) {
      if (noticeKey === key) return;
      noticeKey = key;
      if (key) console.log('quillop: ' + TEXTS[key].en);
      el('notice').textContent = key ? t(key) : '';
      el('notice').style.display = key ? 'block' : 'none';
      el('notice').style.background = news ? 'rgba(20, 20, 24, 0.92)' : '';
    },
    offlineReady: false
  };
  var noticeKey = null;
  el('message').textContent = t('loading');
  document.documentElement.lang = HTML_LANG[lang] || lang;

  // ---------------------------------------------------------------- downloads
  // The density the game will pick for this screen (the game is asked again before it starts).
  page.screenPixels = function () {
    var r = el('canvas').getBoundingClientRect(), dpr = window.devicePixelRatio || 1;
    return { w: Math.max(16, Math.round((r.width || window.innerWidth) * dpr)),
             h: Math.max(16, Math.round((r.height || window.innerHeight) * dpr)) };
  };
  function guessDensity(w, h) {
    var r = Math.max(w, h) / Math.min(w, h);
    var cw = r > 1.5 ? 320 : Math.ceil(480 / r - 1e-9), ch = r < 1.5 ? 480 : Math.ceil(320 * r - 1e-9);
    var s = Math.min(w / cw, h / ch);
    return s >= 3 ? 4 : s >= 2.34 ? 3 : s >= 1.3 ? 2 : 1;
  }
  page.isCjk = function (code) { return code === 'ja' || code === 'zh-hans' || code === 'ko'; };

  var received = {}, expected = {};
  function totalProgress() {
    var done = 0, total = 0;
    for (var k in expected) { total += expected[k]; done += received[k] || 0; }
    page.progress(done, total);
  }
  function hex(buf) {
    var b = new Uint8Array(buf), s = '';
    for (var i = 0; i < b.length; i++) s += (b[i] < 16 ? '0' : '') + b[i].toString(16);
    return s;
  }
  function failure(kind) { var e = new Error(kind); e.kind = kind; return e; }

  // A file found damaged is dropped from every cache of the game, and the Retry after it asks
  // the network for it past the browser's own cache too.
  var REFETCH = 'quillop-refetch';
  var refetch = [];
  try {
    refetch = JSON.parse(sessionStorage.getItem(REFETCH) || '[]');
    sessionStorage.removeItem(REFETCH);
  } catch (e) { /* no session storage: a Retry uses the caches' own rules */ }
  function dropDamaged(file) {
    console.log('quillop: ' + file + ' arrived damaged; it is dropped and fetched anew at Retry');
    try {
      var list = JSON.parse(sessionStorage.getItem(REFETCH) || '[]');
      if (list.indexOf(file) < 0) list.push(file);
      sessionStorage.setItem(REFETCH, JSON.stringify(list));
    } catch (e) { /* as above */ }
    if (!window.caches) return;
    drops.push(caches.keys().then(function (keys) {
      return Promise.all(keys.filter(function (k) { return k.indexOf('quillop-') === 0; }).map(function (k) {
        return caches.open(k).then(function (c) { return c.delete(file); });
      }));
    }).catch(function () {}));
  }

  // A download that makes no progress for this long has stalled: it fails with the page's
  // Retry sentence instead of waiting for ever.
  var STALL_MS = 15000;
  // Fetches info.file; onChunk sees each piece of its body as it arrives. Resolves with the
  // response's reader loop done (all the bytes, in order) or rejects with a failure's kind.
  function download(info, onResponse) {
    expected[info.file] = info.size;
    var ctl = window.AbortController ? new AbortController() : null;
    var timer = null, stalled = null;
    var stall = new Promise(function (resolve, reject) { stalled = reject; });
    stall.catch(function () {});
    var poke = function () {
      clearTimeout(timer);
      timer = setTimeout(function () {
        console.log('quillop: ' + info.file + ' made no progress for ' + STALL_MS / 1000 + ' s');
        if (ctl) ctl.abort();
        stalled(failure('download'));
      }, STALL_MS);
    };
    poke();
    var opts = { cache: refetch.indexOf(info.file) >= 0 ? 'reload' : 'default' };
    if (ctl) opts.signal = ctl.signal;
    var body = fetch(info.file, opts).catch(function () { throw failure('download'); }).then(function (r) {
      if (!r.ok) throw failure('download');
      poke();
      var mine = onResponse ? onResponse(r) : r;
      if (!mine.body || !mine.body.getReader) return mine.arrayBuffer().then(function (b) { return [new Uint8Array(b)]; });
      var reader = mine.body.getReader(), parts = [];
      return (function pump() {
        return reader.read().then(function (step) {
          if (step.done) return parts;
          poke();
          parts.push(step.value);
          received[info.file] = (received[info.file] || 0) + step.value.length;
          totalProgress();
          return pump();
        });
      })().catch(function (e) { throw e.kind ? e : failure('damaged'); });
    });
    return Promise.race([body, stall]).then(function (parts) {
      clearTimeout(timer);
      var got = 0;
      parts.forEach(function (p) { got += p.length; });
      var all = new Uint8Array(got), at = 0;
      parts.forEach(function (p) { all.set(p, at); at += p.length; });
      received[info.file] = info.size;
      totalProgress();
      if (got !== info.size) throw failure('damaged');
      if (!(window.crypto && crypto.subtle && crypto.subtle.digest)) return all.buffer;
      return crypto.subtle.digest('SHA-256', all.buffer).then(function (d) {
        if (hex(d) !== info.sha256) throw failure('damaged');
        return all.buffer;
      });
    }, function (e) {
      clearTimeout(timer);
      throw e;
    }).catch(function (e) {
      if (e.kind === 'damaged') dropDamaged(info.file);
      throw e;
    });
  }
  // A file of this deployment, whole and as its name says, or a rejection naming the failure.
  page.fetchFile = function (info) { return download(info, null); };
  page.fetched = [];   // every file this page loaded, for the offline cache

  // The code compiles while it streams in; the copy read beside it gives the progress bar and
  // the hash, which must hold before the compiled code is used.
  function streamCode(info) {
    var responded = null;
    var answer = new Promise(function (resolve) { responded = resolve; });
    var checked = download(info, function (r) {
      responded(r);
      return r.clone();
    });
    return function instantiate(imports) {
      // Compiling starts as soon as the answer's first bytes are in.
      return Promise.race([answer, checked.then(function () { return answer; })]).then(function (r) {
        var compiling = WebAssembly.instantiateStreaming && /application\/wasm/.test(r.headers.get('Content-Type') || '')
          ? WebAssembly.instantiateStreaming(r, imports)
          : checked.then(function (buf) { return WebAssembly.instantiate(buf, imports); });
        // A damaged file is said as such, even where the compiler found it first.
        return Promise.all([compiling.catch(function (e) { return checked.then(function () { throw e; }); }), checked]);
      }).then(function (both) { return both[0]; });
    };
  }

  function start() {
    var px = page.screenPixels();
    var density = guessDensity(px.w, px.h);
    var wanted = { core: build.packs.core };
    wanted['images' + density] = build.packs['images' + density];
    // A new player's language is the browser's; a saved one is known only once the storage is read.
    if (page.isCjk(lang)) wanted.cjk = build.packs.cjk;
    var names = Object.keys(wanted).filter(function (k) { return wanted[k]; });
    var Module = window.Module = window.Module || {};
    Module.quillopDensity = density;

    // The code first, since it is the largest and compiles as it comes.
    var instantiate = streamCode(build.files.wasm);
    expected[build.files.js.file] = build.files.js.size;
    Module.instantiateWasm = function (imports, receive) {
      instantiate(imports).then(function (r) {
        page.fetched.push(build.files.wasm.file);
        receive(r.instance, r.module);
      }, function (e) {
        page.fail(e && e.kind ? e.kind : 'broken');
      });
      return {};
    };
    // The packs are unpacked by the game's script (page.js) before the game starts.
    Module.quillopPacksReady = Promise.all(names.map(function (k) { return page.fetchFile(wanted[k]); })).then(function (bufs) {
      return names.map(function (k, i) {
        page.fetched.push(wanted[k].file);
        return { name: k, info: build.packs[k], data: bufs[i] };
      });
    });
    Module.quillopPacksReady.catch(function (e) { page.fail(e && e.kind ? e.kind : 'download'); });

    // The script from its own address, checked by the browser against its hash, so that the
    // browser's caches (and its code cache) serve it on the next start.
    var s = document.createElement('script');
    s.src = build.files.js.file;
    s.integrity = build.files.js.sri;
    s.onload = function () {
      received[build.files.js.file] = build.files.js.size;
      totalProgress();
      page.fetched.push(build.files.js.file);
    };
    s.onerror = function () {
      // Say why: fetched again and checked, it is missing, damaged, or fine (then it will not run).
      page.fetchFile(build.files.js).then(function () { page.fail('broken'); }, function (e) {
        page.fail(e && e.kind ? e.kind : 'download');
      });
    };
    document.body.appendChild(s);

    // The drawing context costs a long moment to make (half a second where the browser draws
    // in software): made now, while the code downloads, the game's start finds it made (the
    // browser hands the same one to the same kind of request).
    setTimeout(function () {
      try {
        el('canvas').getContext('webgl', { alpha: false, depth: true, stencil: false, antialias: false });
      } catch (e) { /* the game makes its own and says what fails */ }
    }, 0);
    // The sound's context is not made here: it could not play before the player's first touch,
    // and it is as long to make as the drawing one; page.js makes it at that touch.
  }

  // ---------------------------------------------------------------- offline and updates
  var updating = false;
  function reloadWhenSaved() {
    (function wait(n) {
      var idle = !window.Module || !Module.quillopStorageIdle || Module.quillopStorageIdle();
      if (idle || n <= 0) window.location.reload();
      else setTimeout(function () { wait(n - 1); }, 100);
    })(100);
  }
  // The waiting deployment takes over now: the page starts again on its files.
  function takeOver(reg) {
    updating = true;
    navigator.serviceWorker.addEventListener('controllerchange', reloadWhenSaved);
    reg.waiting.postMessage({ takeOver: true });
  }
  // A new deployment waits until the player is on the title, never in a run; the one line says
  // so while the page starts again. The record is saved by then (the title saves it).
  function updateWhenSafe(reg) {
    if (updating || !reg.waiting || !navigator.serviceWorker.controller) return;
    updating = true;
    console.log('quillop: a new version is waiting for the title');
    (function poll() {
      var M = window.Module;
      var safe = state === 'running' && M && M._quillop_safe_moment && M._quillop_safe_moment() &&
        (!M.quillopStorageIdle || M.quillopStorageIdle());
      if (!safe || !reg.waiting) return setTimeout(poll, 250);
      page.notice('updating', true);
      takeOver(reg);
    })();
  }
  function registerWorker() {
    if (!('serviceWorker' in navigator)) return;
    navigator.serviceWorker.register('sw.js').then(function () {
      return navigator.serviceWorker.ready;
    }).then(function (reg) {
      // The worker keeps what this page loaded besides its fixed list (the density, the CJK font).
      var ask = function () {
        var ch = new MessageChannel();
        ch.port1.onmessage = function (ev) { page.offlineReady = !!(ev.data && ev.data.kept); };
        reg.active.postMessage({ keep: page.fetched.slice() }, [ch.port2]);
      };
      ask();
      page.keepOffline = ask;
      var found = function () {
        var w = reg.installing;
        if (!w) return;
        w.addEventListener('statechange', function () { if (w.state === 'installed') updateWhenSafe(reg); });
      };
      reg.addEventListener('updatefound', found);
      found();
      updateWhenSafe(reg);
      // A tab left open for long still hears of a new deployment.
      var check = function () { reg.update().catch(function () {}); };
      setInterval(check, 3600000);
      document.addEventListener('visibilitychange', function () { if (document.visibilityState === 'visible') check(); });
    }).catch(function (e) {
      console.log('quillop: no offline play: ' + (e && e.message ? e.message : e));
    });
  }
  // A deployment that was left waiting when the game last ran takes over before anything of
  // the old one starts.
  function startLatest() {
    var sw = navigator.serviceWorker;
    var again = false;
    try { again = sessionStorage.getItem('quillop-took-over') === '1'; sessionStorage.removeItem('quillop-took-over'); } catch (e) { /* none */ }
    if (!sw || !sw.getRegistration || again || !sw.controller) return start();
    sw.getRegistration().then(function (reg) {
      if (!reg || !reg.waiting) return start();
      console.log('quillop: a new version takes over at the start');
      try { sessionStorage.setItem('quillop-took-over', '1'); } catch (e) { /* none */ }
      takeOver(reg);
      // Should the worker not answer, the old one plays.
      setTimeout(function () { if (state === 'loading' && !window.Module) start(); }, 5000);
    }, function () { start(); });
  }

  // ---------------------------------------------------------------- the data folder's lock
  // The page's progress is drawn before anything else asks for the main thread or the network.
  function afterFirstPaint(fn) {
    var done = false;
    var go = function () { if (!done) { done = true; fn(); } };
    if (window.requestAnimationFrame) requestAnimationFrame(function () { setTimeout(go, 0); });
    setTimeout(go, 100);   // a tab in the background draws no frame
  }
  if (!window.indexedDB) return page.fail('noStorage');
  if (!(navigator.locks && navigator.locks.request)) return afterFirstPaint(startLatest);
  // A tab that has just closed (or the page before a reload) may still hold it for a moment:
  // wait a little for it before saying another tab has it.
  var waitForLock = window.AbortSignal && AbortSignal.timeout ? { signal: AbortSignal.timeout(2000) } : { ifAvailable: true };
  navigator.locks.request('quillop-data-folder', waitForLock, function (lock) {
    if (!lock) return page.fail('tab');
    afterFirstPaint(startLatest);
    // Held until the tab closes.
    return new Promise(function () {});
  }).catch(function (e) {
    // Not had in time: another tab holds it. Refused outright: site data is blocked.
    page.fail(e && (e.name === 'TimeoutError' || e.name === 'AbortError') ? 'tab' : 'blocked');
  });
})();
