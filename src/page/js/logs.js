// @ts-check
// The log card: opening it for a container, its logs request and what the
// card shows of the reply, Follow (asking again on a timer while the card
// is open), Reload, and Close, which hands focus back to the row.
import { str } from './replies.js';
import { repeater } from './schedule.js';
import { DASH, DOTS, $, failText, showToggle, visible, PAGE_TIMERS } from './helpers.js';
import { logsRequest } from './requests.js';
import { rowName } from './table.js';

/** @import { LogsAnswer, Container } from './replies.js' */

// Follow asks for the logs again FOLLOW_EVERY ms after each reply.
const FOLLOW_EVERY=2000;

export const logs={
  // The full id and the name of the container whose logs were opened last.
  cid:'',
  name:'',
  // A logs reply is shown only while its container is still the one opened
  // and no newer logs reply has been shown.
  sent:0,
  shown:0,
  // The label of the logs button that opened the card, to hand focus back.
  opener:'',
  follow:false
};

function logCardOpen(){return !$('logCard').classList.contains('hide')}

// Plans the next logs request of a followed card: 2 s after the last reply,
// one request at a time, only while the card is open and the page visible.
export const followTimer=repeater(PAGE_TIMERS,{
  every:FOLLOW_EVERY,
  retry:FOLLOW_EVERY,
  may:function(){return logs.follow&&!!logs.cid&&logCardOpen()&&visible()},
  ask:function(){fetchLogs(logs.cid,true)}
});

// While the logs are followed the view stays at the bottom, unless the user
// has scrolled up to read; an unchanged text is not set again, so a
// selection in it survives.
/** @param {string} t */
function showLogText(t){
  var b=$('logBody');
  if(b.textContent===t)return;
  var bottom=b.scrollTop+b.clientHeight>=b.scrollHeight-4;
  b.textContent=t;
  if(logs.follow&&bottom)b.scrollTop=b.scrollHeight;
}

/** @param {LogsAnswer | null} j */
function showLogReply(j){
  j=j||{};
  showLogText(j.ok===true?(str(j.text)||'(empty)'):'error: '+(str(j.error)||'unknown'));
}

/**
 * @param {string} cid
 * @param {boolean} keepOnFailure a failed request leaves the text shown
 */
export function fetchLogs(cid,keepOnFailure){
  var my=++logs.sent;
  function current(){return cid===logs.cid&&my>logs.shown}
  function ended(){
    followTimer.ended();
    followTimer.plan();
  }
  followTimer.started();
  logsRequest(cid).then(function(j){
    ended();
    if(!current())return;
    logs.shown=my;
    showLogReply(j);
  },function(e){
    ended();
    if(keepOnFailure||!current())return;
    logs.shown=my;
    showLogText(failText(e));
  });
}

/** @param {boolean} on */
export function setFollow(on){
  logs.follow=on;
  showToggle('logFollow','Follow',on);
  // Following starts from the newest lines, as a terminal's tail does.
  if(on){var body=$('logBody');body.scrollTop=body.scrollHeight}
  followTimer.plan();
}

/** @param {Container} c */
export function openLogs(c){
  // Following belongs to one container: switching to another stops it.
  if(str(c.id)!==logs.cid)setFollow(false);
  logs.cid=str(c.id);
  logs.name=str(c.name)||logs.cid;
  logs.opener='logs '+rowName(c);
  $('logCard').classList.remove('hide');
  $('logTitle').textContent='Logs '+DASH+' '+logs.name+' (last 100 lines)';
  $('logBody').textContent='loading'+DOTS;
  fetchLogs(logs.cid,false);
}

// Closing the card hides the control that had focus: focus goes back to the
// logs button of the container shown, while the table still lists it, so a
// keyboard user carries on where they left.
export function closeLogs(){
  var card=$('logCard'),had=card.contains(document.activeElement);
  card.classList.add('hide');
  setFollow(false);
  if(!had)return;
  var bs=$('rows').querySelectorAll('button');
  for(var i=0;i<bs.length;i++)if(bs[i].getAttribute('aria-label')===logs.opener){bs[i].focus();return}
}
